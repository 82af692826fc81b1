// Feeds arbitrary bytes to the run record readers, as a summary and as a samples file: each is
// refused with a message or read into a record that writes back and reads again the same.
#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "run_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RunRecord record;
    QString error;
    if (ReadRunSummary(content, &record, &error)) {
        const QByteArray again = QJsonDocument(RunSummaryJson(record, JudgeRun(record))).toJson();
        RunRecord back;
        Check(ReadRunSummary(again, &back, &error));
        Check(back.points.size() == record.points.size());
        Check(back.end == record.end);
        Check(back.id == record.id);
    } else {
        Check(!error.isEmpty());
    }
    std::vector<RunSample> samples;
    error.clear();
    if (!ReadRunSamples(content, &samples, &error)) {
        Check(!error.isEmpty());
    } else {
        Check(static_cast<qsizetype>(samples.size()) <= content.count('\n'));
        // Every sample writes back as a row that reads as the same run time, tenth and all.
        QByteArray rows = RunSamplesHeader();
        for (const RunSample& s : samples) {
            rows += RunSampleRow(s, 0.0);
        }
        std::vector<RunSample> again;
        Check(ReadRunSamples(rows, &again, &error));
        Check(again.size() == samples.size());
        for (size_t i = 0; i < again.size() && i < samples.size(); ++i) {
            Check(again[i].time == samples[i].time && again[i].tenths == samples[i].tenths);
        }
    }
    return 0;
}
