/*
 * Keeps one run's record in memory and, unless it was started in memory, mirrors it to a run
 * folder as it grows. Starting claims the folder and writes the samples header and a first
 * summary; each sample then appends one row and replaces the summary, so an interrupted run still
 * leaves readable files. Finishing stores how the run ended and reads both files back, and the
 * report comes after that because it prints the finished record. Failures go into the record's
 * faults and the last error, and the samples in memory stay complete even when rows are lost on
 * disk.
 */
#include "run_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include "pdf_check.h"
#include "run_files.h"
#include "run_report.h"

namespace {

constexpr int kMaxFolderTries = 100;

QString Path(const QString& folder, const char* file) {
    return folder + QLatin1Char('/') + QLatin1String(file);
}

bool ReadAll(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Makes root/runs/<name>, <name>_2, ...: creating the folder is the claim, so two runs that
// start in the same second never share one.
bool MakeRunFolder(const QString& root, const QString& name, QString* folder, QString* error) {
    const QString runs = root + QLatin1Char('/') + QLatin1String(kRunsFolder);
    if (!QDir().mkpath(runs)) {
        *error = QStringLiteral("cannot create the folder %1").arg(runs);
        return false;
    }
    const QString base = runs + QLatin1Char('/') + name;
    for (int n = 1; n <= kMaxFolderTries; ++n) {
        const QString candidate = n == 1 ? base : base + QStringLiteral("_%1").arg(n);
        std::error_code ec;
        // create_directory gives false without an error when the folder already exists, so only
        // that case moves on to the next suffix: with "x" and "x_2" taken, the third try makes
        // "x_3". A real error ends the search at once, since another name would not help.
        const bool made =
            std::filesystem::create_directory(QFile::encodeName(candidate).toStdString(), ec);
        if (ec) {
            *error = QStringLiteral("cannot create the folder %1: %2")
                         .arg(candidate, QString::fromStdString(ec.message()));
            return false;
        }
        if (made) {
            *folder = candidate;
            return true;
        }
    }
    *error = QStringLiteral("no free run folder beside %1").arg(base);
    return false;
}

}  // namespace

// The checks run in order and stop at the first failure, so commit() is reached only after a full
// write. Without a commit QSaveFile drops its temporary file and a file already at `path` keeps
// its old content.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString FallbackRecordFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/zr_tool");
}

// Tries the recording folder, then the fallback. A root counts only when its run folder, the
// samples header and the first summary are all written; the message kept for the caller is the
// earliest one, about the folder the user chose.
bool RunWriter::Start(const QString& recordFolder, RunRecord record) {
    record_ = std::move(record);
    planned_ = PlannedCurve(record_.points);
    const QString name = RunFolderName(record_.started, record_.profileNumber);
    QString first;
    QString error;
    for (const QString& root : {recordFolder, FallbackRecordFolder()}) {
        QString folder;
        // When the fallback is the recording folder itself, it has just failed and is not tried
        // again.
        if (!first.isEmpty() && root == recordFolder) {
            continue;
        }
        if (root.isEmpty() || !MakeRunFolder(root, name, &folder, &error)) {
            first = first.isEmpty() ? error : first;
            continue;
        }
        // Set before the writes because WriteSummary() builds its path from folder_.
        folder_ = folder;
        if (WriteFileAtomically(Path(folder_, kRunSamplesFile), RunSamplesHeader(), &error) &&
            WriteSummary()) {
            return true;
        }
        first = first.isEmpty() ? error : first;
        // The claimed folder goes away again, so a failed start leaves no half-made run behind for
        // the list to find.
        QDir(folder_).removeRecursively();
        folder_.clear();
    }
    lastError_ = first;
    return false;
}

// folder_ stays empty here; the in-memory flag makes the later steps return before they touch a
// file.
void RunWriter::StartInMemory(RunRecord record) {
    record_ = std::move(record);
    planned_ = PlannedCurve(record_.points);
    inMemory_ = true;
}

// The sample joins the record before its row is written, so the verdict counts it even if the disk
// refuses it. Lost rows in succession share one fault: if the rows at 10 s and 11 s fail and the
// one at 12 s goes through, "from 10 s on" becomes "from 10 s to 11 s".
bool RunWriter::AddSample(const RunSample& sample) {
    if (!started()) {
        return false;
    }
    record_.samples.push_back(sample);
    if (inMemory_) {
        return true;
    }
    const bool rowWritten =
        Append(QLatin1String(kRunSamplesFile), RunSampleRow(sample, planned_.At(sample.Seconds())));
    if (rowWritten) {
        CloseGap();
    } else if (!gapFrom_) {
        // The file lacks this row: the gap is in the record until rows go through again.
        gapFrom_ = sample.Seconds();
        // The index stays valid because faults are only ever appended, never removed.
        gapIndex_ = record_.faults.size();
        record_.faults.append(
            QStringLiteral("samples from %1 s on not written").arg(RunSecondsText(*gapFrom_)));
    }
    if (!rowWritten) {
        // ReadBack() subtracts this count, so rows already known to be lost are not reported a
        // second time.
        ++missing_;
        gapTo_ = sample.Seconds();
        const QString rowError = lastError_;
        WriteSummary();
        lastError_ = rowError;  // the lost row is what is said first
        return false;
    }
    // Written after CloseGap(), so the summary on disk carries the closed gap's text.
    return WriteSummary();
}

bool RunWriter::SetIdentity(const QString& version, const QString& serial) {
    record_.station.version = version;
    record_.station.serial = serial;
    return WriteSummary();
}

void RunWriter::CloseGap() {
    if (!gapFrom_) {
        return;
    }
    record_.faults[gapIndex_] = QStringLiteral("samples from %1 s to %2 s not written")
                                    .arg(RunSecondsText(*gapFrom_), RunSecondsText(gapTo_));
    gapFrom_.reset();
}

// The end, its time and its cause are set before the summary is written, as the verdict depends on
// how the run ended.
bool RunWriter::Finish(RunEnd end, const QDateTime& ended, const QString& cause) {
    if (!started()) {
        return false;
    }
    record_.end = end;
    record_.ended = ended;
    record_.endCause = cause;
    if (inMemory_) {
        return true;
    }
    if (!WriteSummary()) {
        record_.faults.append(QStringLiteral("final summary not written"));
        return false;
    }
    if (!ReadBack()) {
        // ReadBack() has just added a fault; writing again puts it in the file too.
        WriteSummary();
        return false;
    }
    return true;
}

bool RunWriter::ReadBack() {
    QByteArray bytes;
    QString error;
    std::vector<RunSample> samples;
    if (!ReadAll(Path(folder_, kRunSamplesFile), &bytes, &error) ||
        !ReadRunSamples(bytes, &samples, &error)) {
        record_.faults.append(QStringLiteral("samples file does not read back: ") + error);
        lastError_ = record_.faults.back();
        return false;
    }
    // With 100 samples taken and 2 rows lost, the file must hold 98; the message below still names
    // the full 100.
    const size_t expected = record_.samples.size() - missing_;
    if (samples.size() != expected) {
        record_.faults.append(QStringLiteral("samples file holds %1 of %2 samples")
                                  .arg(samples.size())
                                  .arg(record_.samples.size()));
        lastError_ = record_.faults.back();
        return false;
    }
    RunRecord summary;
    if (!ReadAll(Path(folder_, kRunSummaryFile), &bytes, &error) ||
        !ReadRunSummary(bytes, &summary, &error)) {
        record_.faults.append(QStringLiteral("summary does not read back: ") + error);
        lastError_ = record_.faults.back();
        return false;
    }
    return true;
}

// Needs a run folder, so an in-memory run gets false. Either failure becomes a fault in the
// summary, as the report cannot tell of its own.
bool RunWriter::WriteReport() {
    if (inMemory_ || folder_.isEmpty()) {
        return false;
    }
    const QString path = Path(folder_, kRunReportFile);
    QString error;
    if (!WriteRunReport(record_, Verdict(), path, &error)) {
        AddFault(QStringLiteral("report not written: ") + error);
        return false;
    }
    if (!CheckPdfFile(path, &error)) {
        AddFault(error);
        return false;
    }
    return true;
}

void RunWriter::AddFault(const QString& fault) {
    record_.faults.append(fault);
    lastError_ = fault;
    if (!inMemory_ && !folder_.isEmpty()) {
        WriteSummary();
    }
}

// Judges the whole record anew on every call, so the verdict in the file always matches the
// samples and end stored beside it.
bool RunWriter::WriteSummary() {
    if (inMemory_) {
        return true;
    }
    const QJsonDocument doc(RunSummaryJson(record_, JudgeKeptRun(record_)));
    return WriteFileAtomically(Path(folder_, kRunSummaryFile), doc.toJson(), &lastError_);
}

bool RunWriter::Append(const QString& file, const QByteArray& bytes) {
    QFile out(folder_ + QLatin1Char('/') + file);
    // Unbuffered, so a full disk shows in write() itself and not later at close, when the row
    // could no longer be taken back.
    if (!out.open(QIODevice::Append | QIODevice::Unbuffered)) {
        lastError_ =
            QStringLiteral("cannot append to %1: %2").arg(out.fileName(), out.errorString());
        return false;
    }
    // A row goes in whole or not at all: a cut row is cut off again, so the next one starts
    // on a line of its own.
    const qint64 before = out.size();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        lastError_ =
            QStringLiteral("cannot append to %1: %2").arg(out.fileName(), out.errorString());
        // If 12 bytes of a 30-byte row reached a 500-byte file, this cuts it back to 500.
        out.resize(before);
        return false;
    }
    out.close();
    return true;
}
