#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "recording.h"

// The part of a recording on screen, with zoom and pan kept inside the recording.
struct TimeRange {
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 span() const { return endMs - startMs; }
    bool operator==(const TimeRange&) const = default;
};

class RecordingView {
  public:
    // Narrowest view: a few samples of a 1 Hz recording.
    static constexpr qint64 kMinSpanMs = 5000;

    void SetRecording(const Recording* recording);
    const Recording* recording() const { return recording_; }

    // The whole recording (at least kMinSpanMs wide).
    TimeRange Whole() const;
    const TimeRange& range() const { return range_; }
    void Reset() { range_ = Whole(); }

    // factor < 1 zooms in, > 1 out, keeping `anchorMs` where it is on screen.
    void Zoom(double factor, qint64 anchorMs);
    // Moves by a share of the shown span (negative: back in time).
    void Pan(double spans);
    void PanByMs(qint64 deltaMs);

    bool IsShown(int channel) const;
    void SetShown(int channel, bool shown);

    // The value range of the shown channels inside the shown time, widened a little so the curves
    // do not touch the frame; nullopt when nothing is shown.
    std::optional<std::pair<double, double>> ValueRange() const;

    // The sample nearest to `timeMs` inside the shown range.
    std::optional<size_t> SampleNear(qint64 timeMs) const;

    // "08:07:09  channel1 250  channel2 ..." for the sample at `index`, shown channels only.
    QString CursorText(size_t index) const;

    // The shown range as CSV ("time,<shown channels>" then "yyyy-MM-dd HH:mm:ss,v,..."), CR LF.
    QByteArray ShownRangeCsv() const;

  private:
    void Clamp();

    const Recording* recording_ = nullptr;
    TimeRange range_;
    std::vector<bool> shown_;
};

// Time ticks at round clock steps (1 s ... 12 h) for a range in milliseconds.
std::vector<qint64> TimeTicks(const TimeRange& range, int wanted);
