#pragma once

#include <QString>

#include <vector>

#include "run_record.h"
#include "run_verdict.h"

// The run records kept under a recording folder.
struct StoredRun {
    QString folder;
    RunRecord record;
    RunVerdict verdict;  // judged again from the files
    // Kept under FallbackRecordFolder(): the recording folder could not take the run.
    bool fellBack = false;
};

// Reads one run folder: its summary and samples. False with a message naming the file.
bool LoadRun(const QString& folder, StoredRun* run, QString* error);

// Every readable run under recordFolder/runs, newest first. Unreadable folders are left out
// and named in `skipped` (folder: reason).
std::vector<StoredRun> ListRuns(const QString& recordFolder, QStringList* skipped = nullptr);
// The same, together with the runs that fell back to FallbackRecordFolder() (marked so) when
// that is not the recording folder itself; newest first over both.
std::vector<StoredRun> ListRunsWithFallback(const QString& recordFolder,
                                            QStringList* skipped = nullptr);

// Runs of the list that match: an empty serial matches every station.
enum class VerdictFilter { All, Pass, Fail };
std::vector<StoredRun> FilterRuns(const std::vector<StoredRun>& runs, const QString& serial,
                                  VerdictFilter verdict);
