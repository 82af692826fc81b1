/*
 * Keeps a movable time window and a shown flag per channel over a Recording that it points to but
 * does not copy, so the recording must outlive its use here. Zoom and the pan methods change the
 * window and finish in Clamp, which holds it inside Whole. ValueRange, SampleNear and
 * ShownRangeCsv read the samples in that window through Inside, which bisects timesMs and
 * therefore needs it ascending. TimeTicks stands apart and works from a range alone.
 */
#include "recording_view.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

// Null is allowed and leaves no channel flags. The flags are sized here once, so a recording whose
// channel count changes has to be set again.
void RecordingView::SetRecording(const Recording* recording) {
    recording_ = recording;
    shown_.assign(recording ? recording->channels.size() : 0, true);
    Reset();
}

TimeRange RecordingView::Whole() const {
    if (!recording_ || recording_->empty()) {
        return {0, kMinSpanMs};
    }
    TimeRange whole{recording_->timesMs.front(), recording_->timesMs.back()};
    // A single sample, or several at one time, would give a zero span; widening it keeps later
    // divisions and Clamp's bounds valid.
    if (whole.span() < kMinSpanMs) {
        whole.endMs = whole.startMs + kMinSpanMs;
    }
    return whole;
}

// Fixes the span first and then slides the start, so a window past the end is moved rather than
// cut: for a whole of 0 to 100000, the window 90000 to 120000 becomes 70000 to 100000, provided
// kMinSpanMs is no larger than 30000. Both clamps need ordered bounds, which holds because Whole
// is never shorter than kMinSpanMs.
void RecordingView::Clamp() {
    const TimeRange whole = Whole();
    qint64 span = std::clamp(range_.span(), kMinSpanMs, whole.span());
    qint64 start = std::clamp(range_.startMs, whole.startMs, whole.endMs - span);
    range_ = {start, start + span};
}

// Keeps the time under the anchor at the same relative place. Window 0 to 60000, anchor 15000,
// factor 0.5: the share is 0.25, the new span 30000 and the start 15000 - 7500 = 7500, if
// kMinSpanMs permits that span. Clamp may still shift the result near the ends.
void RecordingView::Zoom(double factor, qint64 anchorMs) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // factors.
    if (!(factor > 0) || !std::isfinite(factor)) {
        return;
    }
    const double share =
        range_.span() > 0 ? double(anchorMs - range_.startMs) / double(range_.span()) : 0.5;
    const double anchorShare = std::clamp(share, 0.0, 1.0);
    // The minimum is applied before the start is worked out; otherwise the anchor would drift once
    // the zoom reaches its limit.
    const qint64 span = std::max<qint64>(kMinSpanMs, std::llround(range_.span() * factor));
    const qint64 start = anchorMs - std::llround(span * anchorShare);
    range_ = {start, start + span};
    Clamp();
}

// Counted in window widths: 1.0 moves on by a full window, -0.5 goes back by half of one.
void RecordingView::Pan(double spans) {
    PanByMs(std::llround(range_.span() * spans));
}

void RecordingView::PanByMs(qint64 deltaMs) {
    range_.startMs += deltaMs;
    range_.endMs += deltaMs;
    Clamp();
}

bool RecordingView::IsShown(int channel) const {
    return channel >= 0 && channel < static_cast<int>(shown_.size()) && shown_[channel];
}

void RecordingView::SetShown(int channel, bool shown) {
    if (channel >= 0 && channel < static_cast<int>(shown_.size())) {
        shown_[channel] = shown;
    }
}

namespace {
// Index range [first, last) of the samples inside `range`.
std::pair<size_t, size_t> Inside(const Recording& rec, const TimeRange& range) {
    // The end time is inclusive although the index range is half open: a sample exactly at endMs
    // is counted.
    const auto& t = rec.timesMs;
    const auto first = std::lower_bound(t.begin(), t.end(), range.startMs);
    const auto last = std::upper_bound(first, t.end(), range.endMs);
    return {size_t(first - t.begin()), size_t(last - t.begin())};
}
}  // namespace

std::optional<std::pair<double, double>> RecordingView::ValueRange() const {
    if (!recording_) {
        return std::nullopt;
    }
    const auto [first, last] = Inside(*recording_, range_);
    double low = 0, high = 0;
    // The first value found sets both low and high, so their initial zeros never widen the result.
    bool any = false;
    for (size_t c = 0; c < recording_->channels.size(); ++c) {
        if (!IsShown(int(c))) {
            continue;
        }
        const auto& v = recording_->channels[c].values;
        for (size_t i = first; i < last && i < v.size(); ++i) {
            low = any ? std::min(low, v[i]) : v[i];
            high = any ? std::max(high, v[i]) : v[i];
            any = true;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    // Values from 60 to 200 get 7 on each side, giving 53 to 207. A flat line at 70 gets the
    // minimum of 5 and yields 65 to 75 instead of an empty range.
    const double margin = std::max(5.0, (high - low) * 0.05);
    return std::make_pair(low - margin, high + margin);
}

std::optional<size_t> RecordingView::SampleNear(qint64 timeMs) const {
    if (!recording_ || recording_->empty()) {
        return std::nullopt;
    }
    const auto [first, last] = Inside(*recording_, range_);
    // Also protects the step back below, which needs at least one sample in the window.
    if (first >= last) {
        return std::nullopt;
    }
    const auto& t = recording_->timesMs;
    // Finds the first sample at or after the time, then prefers the one before it if that is as
    // near or nearer: between 1000 and 2000, the time 1500 picks 1000. Past the last sample in the
    // window, that last one is taken.
    auto it = std::lower_bound(t.begin() + first, t.begin() + last, timeMs);
    if (it == t.begin() + last) {
        --it;
    } else if (it != t.begin() + first && timeMs - *(it - 1) <= *it - timeMs) {
        --it;
    }
    return size_t(it - t.begin());
}

namespace {
// 72.0 becomes "72" and 72.26 becomes "72.3". The bound of 1e15 keeps the conversion to qint64 in
// range. QString::number writes a decimal point in any locale, which the comma-separated export
// depends on.
QString Value(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) {
        return QString::number(qint64(v));
    }
    return std::abs(v) < 1e15 ? QString::number(v, 'f', 1) : QString::number(v, 'g', 6);
}
}  // namespace

QString RecordingView::CursorText(size_t index) const {
    if (!recording_ || index >= recording_->timesMs.size()) {
        return {};
    }
    QString text = QDateTime::fromMSecsSinceEpoch(recording_->timesMs[index])
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (size_t c = 0; c < recording_->channels.size(); ++c) {
        if (IsShown(int(c)) && index < recording_->channels[c].values.size()) {
            text += QStringLiteral("  ") + recording_->channels[c].name + QLatin1Char(' ') +
                    Value(recording_->channels[c].values[index]) + recording_->unit;
        }
    }
    return text;
}

QByteArray RecordingView::ShownRangeCsv() const {
    QByteArray out = "time";
    if (!recording_) {
        return out + "\r\n";
    }
    for (size_t c = 0; c < recording_->channels.size(); ++c) {
        if (IsShown(int(c))) {
            out += ',' + recording_->channels[c].name.toUtf8();
        }
    }
    out += "\r\n";
    const auto [first, last] = Inside(*recording_, range_);
    for (size_t i = first; i < last; ++i) {
        out += QDateTime::fromMSecsSinceEpoch(recording_->timesMs[i])
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                   .toLatin1();
        for (size_t c = 0; c < recording_->channels.size(); ++c) {
            // The same test as for the header, so names and values stay in matching columns. Each
            // channel must hold a value for each time, as both parsers ensure by adding them
            // together.
            if (IsShown(int(c))) {
                out += ',' + Value(recording_->channels[c].values[i]).toLatin1();
            }
        }
        out += "\r\n";
    }
    return out;
}

std::vector<qint64> TimeTicks(const TimeRange& range, int wanted) {
    static constexpr std::array<qint64, 16> steps{
        1000,   2000,   5000,   10000,   15000,   30000,   60000,    120000,
        300000, 600000, 900000, 1800000, 3600000, 7200000, 21600000, 43200000};
    std::vector<qint64> ticks;
    if (range.span() <= 0 || wanted < 1) {
        return ticks;
    }
    // Takes the smallest step that fits: for 600000 ms and 5 wanted, 60000 gives 10 and 120000
    // gives 5, so ticks come every two minutes. With both ends on a tick there is one more than
    // wanted, and beyond the table the 12-hour step stays, however many ticks that makes.
    qint64 step = steps.back();
    for (qint64 s : steps) {
        if (range.span() / s <= wanted) {
            step = s;
            break;
        }
    }
    // Round to the local clock, so ticks fall on whole minutes and hours as the axis reads them.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(range.startMs).offsetFromUtc() * 1000LL;
    // Adding step - 1 before the integer division rounds up: a local start of 08:07:10 with
    // one-minute steps gives 08:08:00 first, while a start already on a step is kept. Subtracting
    // the offset returns to epoch time.
    qint64 t = ((range.startMs + offset + step - 1) / step) * step - offset;
    for (; t <= range.endMs; t += step) {
        ticks.push_back(t);
    }
    return ticks;
}
