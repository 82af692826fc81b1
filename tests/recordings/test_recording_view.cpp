/*
 * Checks the window a viewer shows of a recording, and the picture drawn from it. A RecordingView
 * points at a Recording and holds a time range and the set of shown channels; value range, cursor
 * text, CSV export and RecordingPlot::Draw all follow that state. Most tests use one small ramp
 * whose values equal its seconds, so expected numbers can be worked out by hand. The recording is
 * declared before the view, as the view is given its address.
 */
#include <gtest/gtest.h>

#include "recording_plot.h"
#include "recording_view.h"

namespace {

// 0..100 s at 1 Hz: channel a rises 0..100, channel b stays at 500.
Recording Ramp() {
    Recording rec;
    rec.unit = QStringLiteral("C");
    rec.channels = {{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}};
    const qint64 base = QDateTime(QDate(2026, 3, 5), QTime(8, 0, 0)).toMSecsSinceEpoch();
    // Both ends are included: 101 samples, but a span of 100 s.
    for (int s = 0; s <= 100; ++s) {
        rec.timesMs.push_back(base + s * 1000);
        rec.channels[0].values.push_back(s);
        rec.channels[1].values.push_back(500);
    }
    return rec;
}

TEST(RecordingView, ZoomKeepsTheAnchorAndStaysInsideTheRecording) {
    const Recording rec = Ramp();
    RecordingView view;
    view.SetRecording(&rec);
    const TimeRange whole = view.range();
    EXPECT_EQ(whole.span(), 100000);

    const qint64 anchor = whole.startMs + 25000;
    // The factor scales the span, 100 s to 50 s. The anchor at 25 s stays a quarter in, so the
    // range starts 12.5 s into the recording.
    view.Zoom(0.5, anchor);
    EXPECT_EQ(view.range().span(), 50000);
    // The anchor keeps its place on screen: a quarter in.
    EXPECT_EQ(anchor - view.range().startMs, 12500);

    view.Zoom(1e-9, anchor);  // as far in as it goes
    EXPECT_EQ(view.range().span(), RecordingView::kMinSpanMs);
    view.Zoom(1e9, anchor);  // as far out as the recording
    EXPECT_EQ(view.range(), whole);
}

TEST(RecordingView, PanStopsAtEitherEnd) {
    const Recording rec = Ramp();
    RecordingView view;
    view.SetRecording(&rec);
    const TimeRange whole = view.range();
    view.Zoom(0.1, whole.startMs);
    // The range already touches the start, so a move to the left must leave it there.
    view.Pan(-3);
    EXPECT_EQ(view.range().startMs, whole.startMs);
    view.Pan(100);
    EXPECT_EQ(view.range().endMs, whole.endMs);
}

TEST(RecordingView, ValuesCursorAndExportFollowTheShownRangeAndChannels) {
    const Recording rec = Ramp();
    RecordingView view;
    view.SetRecording(&rec);
    view.Zoom(0.1, rec.timesMs[50]);  // about 45..55 s
    view.SetShown(1, false);
    const auto values = view.ValueRange();
    ASSERT_TRUE(values);
    EXPECT_LT(values->second, 100);  // b's 500 is hidden, a's shown part is around 50
    EXPECT_GT(values->first, 30);

    // 400 ms past sample 50 is 600 ms short of sample 51, so the nearer one is 50.
    const auto index = view.SampleNear(rec.timesMs[50] + 400);
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, 50u);
    EXPECT_EQ(view.CursorText(*index), QStringLiteral("2026-03-05 08:00:50  a 50C"));

    const QList<QByteArray> lines = view.ShownRangeCsv().split('\n');
    EXPECT_EQ(lines.front(), QByteArray("time,a\r"));
    // Samples on both edges are exported, hence the + 1: 45 s to 55 s gives 11 rows.
    const qint64 shown = (view.range().endMs - view.range().startMs) / 1000 + 1;
    EXPECT_EQ(lines.size() - 2, shown);  // header and the empty rest after the last CR LF
    EXPECT_TRUE(lines[1].startsWith("2026-03-05 08:00:"));
}

TEST(RecordingView, TimeTicksFallOnRoundClockTimes) {
    const qint64 base = QDateTime(QDate(2026, 3, 5), QTime(8, 0, 7)).toMSecsSinceEpoch();
    // Six ticks in 600 s would be 100 s apart, which is no round step. Ticks at 08:02, 08:04 and
    // so on pass; ticks counted from the range's start at 08:00:07 would not.
    const auto ticks = TimeTicks({base, base + 600000}, 6);
    ASSERT_FALSE(ticks.empty());
    for (qint64 t : ticks) {
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(t).time().second(), 0);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(t).time().minute() % 2, 0);
    }
}

TEST(RecordingPlot, DrawsAtTheDevicePixelRatioAndHidesHiddenChannels) {
    const Recording rec = Ramp();
    RecordingView view;
    view.SetRecording(&rec);
    const QSize size(400, 240);
    const QImage one = RecordingPlot::Draw(view, size, 1.0, std::nullopt);
    // Ratio 2 gives 800 x 480 pixels that still measure 400 x 240 in device-independent units, so
    // the layout keeps its size and only gets sharper.
    const QImage two = RecordingPlot::Draw(view, size, 2.0, std::nullopt);
    EXPECT_EQ(one.size(), size);
    EXPECT_EQ(two.size(), size * 2);
    EXPECT_EQ(two.deviceIndependentSize().toSize(), size);

    // Counts pixels whose red, green and blue each lie within 40 of the colour, so slightly
    // blended line edges count too.
    auto count = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += std::abs(qRed(image.pixel(x, y)) - qRed(colour)) < 40 &&
                     std::abs(qGreen(image.pixel(x, y)) - qGreen(colour)) < 40 &&
                     std::abs(qBlue(image.pixel(x, y)) - qBlue(colour)) < 40;
        return n;
    };
    const QRgb b = RecordingPlot::ChannelColour(1);
    EXPECT_GT(count(one, b), 50);
    view.SetShown(1, false);
    // Zero holds only while nothing else in the picture, such as grid, text or another channel,
    // comes close to this channel's colour.
    EXPECT_EQ(count(RecordingPlot::Draw(view, size, 1.0, std::nullopt), b), 0);
}

}  // namespace
