#pragma once

#include <QString>

#include <optional>

#include "kept_verdict.h"
#include "planned_curve.h"
#include "run_record.h"
#include "run_verdict.h"

// Writes one run as it happens: the folder and both files at the start, a samples row and a
// fresh summary with every sample, the final summary at the end. A console that dies midway
// leaves a summary that says the run did not finish. Every call reports whether its writes
// went through; the text of the last failure is kept. What could not be written (samples
// rows, the summary, the report) is kept in the record's faults, so its verdict is "record
// incomplete" and never a pass.
class RunWriter {
  public:
    // Creates recordFolder/runs/<start>_profileNN (with _2, _3... when taken, also by a run
    // started at the same time elsewhere) and its files. A recordFolder where the folder cannot
    // be made is replaced by FallbackRecordFolder().
    bool Start(const QString& recordFolder, RunRecord record);
    // Keeps the run in memory only, for a follower that publishes it instead of filing it.
    void StartInMemory(RunRecord record);
    bool AddSample(const RunSample& sample);
    // The station's version and serial texts, read once the run had begun.
    bool SetIdentity(const QString& version, const QString& serial);
    // The run ended now (`ended`) as `end` (cause: why the program ended it); writes the
    // final summary and reads the samples and the summary back.
    bool Finish(RunEnd end, const QDateTime& ended, const QString& cause = {});
    // Writes the PDF report of the finished run and reads it back; a report that cannot be
    // written or is not a whole PDF makes the record incomplete (the summary says so). Needs a
    // Gui application.
    bool WriteReport();
    // Something of the record is lost: kept in its faults and in the summary.
    void AddFault(const QString& fault);

    bool started() const { return inMemory_ || !folder_.isEmpty(); }
    const QString& folder() const { return folder_; }
    const RunRecord& record() const { return record_; }
    RunVerdict Verdict() const { return JudgeKeptRun(record_); }
    const QString& lastError() const { return lastError_; }

  private:
    bool WriteSummary();
    bool Append(const QString& file, const QByteArray& bytes);
    void CloseGap();
    bool ReadBack();

    QString folder_;
    RunRecord record_;
    PlannedCurve planned_{{}};
    QString lastError_;
    bool inMemory_ = false;
    std::optional<double> gapFrom_;  // run time of the first sample the file lacks
    double gapTo_ = 0;
    qsizetype gapIndex_ = 0;  // the gap's entry in the record's faults
    size_t missing_ = 0;      // samples the file lacks
};

// $XDG_DATA_HOME/zr_tool (by default ~/.local/share/zr_tool): where runs go when the
// recording folder cannot take them.
QString FallbackRecordFolder();

// Writes `bytes` to `path` through a temporary file renamed over it; false with a message.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);
