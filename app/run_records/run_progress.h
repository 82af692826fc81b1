#pragma once

#include <QDateTime>
#include <QString>

#include "run_store.h"

// A record that says "not-finished" whose summary was rewritten this recently is taken for a
// run still going on in another program (zr_cli, another console): the summary is rewritten
// with every sample, and zr_cli gives up after 30 s without progress.
inline constexpr int kRunFreshSeconds = 35;

// Whether two paths name the same run folder.
bool SameRunFolder(const QString& a, const QString& b);

// Whether a stored run is still going on: the one recorded here now (`recordingFolder`, empty
// when none), or one of another program as above, or one whose final summary was just written
// and whose report is not there yet. Such a run has no verdict yet.
bool RunGoingOn(const StoredRun& run, const QString& recordingFolder, const QDateTime& now);
