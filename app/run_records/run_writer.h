#pragma once

#include <QString>

#include "planned_curve.h"
#include "run_record.h"
#include "run_verdict.h"

// Writes one run as it happens: the folder and both files at the start, a samples row and a
// fresh summary with every sample, the final summary at the end. A console that dies midway
// leaves a summary that says the run did not finish. Every call reports whether its writes
// went through; the text of the last failure is kept.
class RunWriter {
  public:
    // Creates recordFolder/runs/<start>_profileNN (with a suffix when taken) and its files.
    bool Start(const QString& recordFolder, RunRecord record);
    // Keeps the run in memory only, for a follower that publishes it instead of filing it.
    void StartInMemory(RunRecord record);
    bool AddSample(const RunSample& sample);
    // The run ended now (`ended`) as `end`; writes the final summary.
    bool Finish(RunEnd end, const QDateTime& ended);

    bool started() const { return inMemory_ || !folder_.isEmpty(); }
    const QString& folder() const { return folder_; }
    const RunRecord& record() const { return record_; }
    RunVerdict Verdict() const { return JudgeRun(record_); }
    const QString& lastError() const { return lastError_; }

  private:
    bool WriteSummary();
    bool Append(const QString& file, const QByteArray& bytes);

    QString folder_;
    RunRecord record_;
    PlannedCurve planned_{{}};
    QString lastError_;
    bool inMemory_ = false;
};

// Writes `bytes` to `path` through a temporary file renamed over it; false with a message.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);
