#include "run_progress.h"

#include <QDir>
#include <QFileInfo>

#include "run_files.h"

bool SameRunFolder(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool RunGoingOn(const StoredRun& run, const QString& recordingFolder, const QDateTime& now) {
    if (run.record.end != RunEnd::NotFinished) {
        return false;
    }
    if (SameRunFolder(run.folder, recordingFolder)) {
        return true;
    }
    const QFileInfo summary(QDir(run.folder).filePath(QLatin1String(kRunSummaryFile)));
    const QDateTime written = summary.lastModified();
    return written.isValid() && written.secsTo(now) <= kRunFreshSeconds &&
           written.secsTo(now) >= -kRunFreshSeconds;
}
