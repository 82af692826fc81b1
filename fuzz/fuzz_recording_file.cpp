// Feeds arbitrary bytes to the recording viewer's readers, as a console recording and as a run's
// samples: each is refused with a message or read into series of one length on an ascending time
// axis, and the view over it stays inside the recording however it is zoomed and panned.
#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "recording.h"
#include "recording_view.h"

namespace {
void CheckRecording(const std::optional<Recording>& rec, const QString& error) {
    if (!rec) {
        Check(!error.isEmpty());
        return;
    }
    Check(std::is_sorted(rec->timesMs.begin(), rec->timesMs.end()));
    for (const RecordingChannel& c : rec->channels) {
        Check(c.values.size() == rec->timesMs.size());
    }
    RecordingView view;
    view.SetRecording(&*rec);
    const TimeRange whole = view.range();
    view.Zoom(0.01, whole.startMs + whole.span() / 3);
    view.Pan(7.5);
    Check(view.range().startMs >= whole.startMs && view.range().endMs <= whole.endMs);
    Check(view.range().span() >= RecordingView::kMinSpanMs ||
          whole.span() < RecordingView::kMinSpanMs);
    (void)view.ShownRangeCsv();
    (void)view.ValueRange();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QDateTime start(QDate(2026, 3, 5), QTime(23, 59, 0));
    QString error;
    CheckRecording(ParseConsoleRecording(content, start, &error), error);
    error.clear();
    CheckRecording(ParseRunSamples(content, start, &error), error);
    return 0;
}
