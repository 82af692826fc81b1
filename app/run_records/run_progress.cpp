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
    const QDir folder(run.folder);
    const QDateTime written =
        QFileInfo(folder.filePath(QLatin1String(kRunSummaryFile))).lastModified();
    const bool fresh = written.isValid() && written.secsTo(now) <= kRunFreshSeconds &&
                       written.secsTo(now) >= -kRunFreshSeconds;
    if (run.record.end != RunEnd::NotFinished) {
        // The final summary goes out before the report is drawn: until the report is there, a
        // freshly finished run is still being finished, not a run with lost evidence.
        return fresh && !QFileInfo::exists(folder.filePath(QLatin1String(kRunReportFile)));
    }
    return SameRunFolder(run.folder, recordingFolder) || fresh;
}
