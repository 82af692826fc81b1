/*
 * Keeps one run on disk in step with what is in memory. Start picks a free folder and creates the
 * files, AddSample and Finish then change record_, and the summary is rebuilt from the whole
 * record after each change. The samples file only grows by appended rows, while the summary is
 * replaced in one piece. StartInMemory takes the same path with the disk steps skipped. One of the
 * two starts must come first, or AddSample and Finish return false.
 */
#include "run_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "run_files.h"

namespace {

constexpr int kMaxFolderTries = 100;

QString Path(const QString& folder, const char* file) {
    return folder + QLatin1Char('/') + QLatin1String(file);
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // QSaveFile puts the new content in place only at commit(), so a failed open or a short write
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool RunWriter::Start(const QString& recordFolder, RunRecord record) {
    record_ = std::move(record);
    planned_ = PlannedCurve(record_.points);
    const QString runs = recordFolder + QLatin1Char('/') + QLatin1String(kRunsFolder);
    if (!QDir().mkpath(runs)) {
        lastError_ = QStringLiteral("cannot create the folder %1").arg(runs);
        return false;
    }
    const QString base =
        runs + QLatin1Char('/') + RunFolderName(record_.started, record_.profileNumber);
    QString folder = base;
    // Tries base, then base_2, base_3 and so on up to base_100; if that is taken too, n reaches
    // 101 and the start fails.
    for (int n = 2; QFileInfo::exists(folder); ++n) {
        if (n > kMaxFolderTries) {
            lastError_ = QStringLiteral("no free run folder beside %1").arg(base);
            return false;
        }
        folder = base + QStringLiteral("_%1").arg(n);
    }
    if (!QDir().mkdir(folder)) {
        lastError_ = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    // From here started() is true, even when one of the two writes below fails.
    folder_ = folder;
    if (!WriteFileAtomically(Path(folder_, kRunSamplesFile), RunSamplesHeader(), &lastError_)) {
        return false;
    }
    return WriteSummary();
}

void RunWriter::StartInMemory(RunRecord record) {
    record_ = std::move(record);
    planned_ = PlannedCurve(record_.points);
    inMemory_ = true;
}

bool RunWriter::AddSample(const RunSample& sample) {
    if (!started()) {
        return false;
    }
    // Stored before any write, so a sample whose row cannot be written still counts in the summary
    // and the verdict.
    record_.samples.push_back(sample);
    if (inMemory_) {
        return true;
    }
    const bool rowWritten =
        Append(QLatin1String(kRunSamplesFile), RunSampleRow(sample, planned_.At(sample.time)));
    // WriteSummary stands first because && would skip it after a failed row.
    return WriteSummary() && rowWritten;
}

bool RunWriter::Finish(RunEnd end, const QDateTime& ended) {
    if (!started()) {
        return false;
    }
    record_.end = end;
    record_.ended = ended;
    return WriteSummary();
}

bool RunWriter::WriteSummary() {
    if (inMemory_) {
        return true;
    }
    const QJsonDocument doc(RunSummaryJson(record_, JudgeRun(record_)));
    return WriteFileAtomically(Path(folder_, kRunSummaryFile), doc.toJson(), &lastError_);
}

bool RunWriter::Append(const QString& file, const QByteArray& bytes) {
    QFile out(folder_ + QLatin1Char('/') + file);
    // The flush hands the row to the system now, so that a write error shows up here and not
    // unnoticed at close.
    if (!out.open(QIODevice::Append) || out.write(bytes) != bytes.size() || !out.flush()) {
        lastError_ =
            QStringLiteral("cannot append to %1: %2").arg(out.fileName(), out.errorString());
        return false;
    }
    out.close();
    return true;
}
