/*
 * Reads run folders back into records, judges them anew and lists them newest first. LoadRun does
 * the work for one folder; the lists call it for each subfolder and pass over those that fail,
 * collecting the messages if the caller wants them. Runs from the fallback folder are merged in
 * and marked, and FilterRuns then narrows a list already loaded without going back to the disk.
 */
#include "run_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "kept_verdict.h"
#include "pdf_check.h"
#include "run_files.h"
#include "run_writer.h"

namespace {

bool ReadAll(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Stable, so runs started at the same moment keep their order; in the merged list, those of the
// chosen folder come before those of the fallback.
void NewestFirst(std::vector<StoredRun>* runs) {
    std::stable_sort(runs->begin(), runs->end(), [](const StoredRun& a, const StoredRun& b) {
        return a.record.started > b.record.started;
    });
}

// Two names of one folder (a link, a trailing slash) are the same folder.
bool SameFolder(const QString& a, const QString& b) {
    const QFileInfo x(a);
    const QFileInfo y(b);
    // canonicalFilePath is empty for a path that doesn't exist, so two different missing folders
    // would compare equal without this check.
    if (x.exists() && y.exists()) {
        return x.canonicalFilePath() == y.canonicalFilePath();
    }
    return QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
}

}  // namespace

bool LoadRun(const QString& folder, StoredRun* run, QString* error) {
    QByteArray summary;
    QByteArray samples;
    const QString summaryPath = folder + QLatin1Char('/') + QLatin1String(kRunSummaryFile);
    const QString samplesPath = folder + QLatin1Char('/') + QLatin1String(kRunSamplesFile);
    if (!ReadAll(summaryPath, &summary, error) || !ReadAll(samplesPath, &samples, error)) {
        return false;
    }
    // Filled apart from `run`, which changes only once everything has been read.
    StoredRun out;
    out.folder = folder;
    QString why;
    if (!ReadRunSummary(summary, &out.record, &why)) {
        *error = QStringLiteral("%1: %2").arg(summaryPath, why);
        return false;
    }
    if (!ReadRunSamples(samples, &out.record.samples, &why)) {
        *error = QStringLiteral("%1: %2").arg(samplesPath, why);
        return false;
    }
    // A finished run's report is part of its evidence: one that is gone or cut makes the
    // record incomplete.
    if (out.record.end != RunEnd::NotFinished) {
        QString pdfError;
        if (!CheckPdfFile(folder + QLatin1Char('/') + QLatin1String(kRunReportFile), &pdfError)) {
            out.record.faults.append(pdfError);
        }
    }
    // Comes after the report check, so that a fault found there is already in the record being
    // judged.
    out.verdict = JudgeKeptRun(out.record);
    *run = std::move(out);
    return true;
}

std::vector<StoredRun> ListRuns(const QString& recordFolder, QStringList* skipped) {
    std::vector<StoredRun> runs;
    const QDir dir(recordFolder + QLatin1Char('/') + QLatin1String(kRunsFolder));
    // A missing runs folder has no entries and gives an empty list, not an error.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        StoredRun run;
        QString error;
        if (LoadRun(dir.filePath(name), &run, &error)) {
            runs.push_back(std::move(run));
        } else if (skipped != nullptr) {
            skipped->append(error);
        }
    }
    NewestFirst(&runs);
    return runs;
}

std::vector<StoredRun> ListRunsWithFallback(const QString& recordFolder, QStringList* skipped) {
    std::vector<StoredRun> runs = ListRuns(recordFolder, skipped);
    const QString fallback = FallbackRecordFolder();
    // Without this, one folder would be read twice and its runs listed double.
    if (SameFolder(recordFolder, fallback)) {
        return runs;
    }
    for (StoredRun& run : ListRuns(fallback, skipped)) {
        run.fellBack = true;
        runs.push_back(std::move(run));
    }
    NewestFirst(&runs);
    return runs;
}

std::vector<StoredRun> FilterRuns(const std::vector<StoredRun>& runs, const QString& serial,
                                  VerdictFilter verdict) {
    std::vector<StoredRun> out;
    for (const StoredRun& run : runs) {
        // An empty serial lets runs of any station through; otherwise the match is exact.
        if (!serial.isEmpty() && run.record.station.serial != serial) {
            continue;
        }
        if ((verdict == VerdictFilter::Pass && !run.verdict.pass) ||
            (verdict == VerdictFilter::Fail && run.verdict.pass)) {
            continue;
        }
        out.push_back(run);
    }
    return out;
}
