/*
 * Draws curves into the off-screen image of a CurveSurface and checks single pixels, pixel counts
 * and label texts. The fixture supplies a 520 x 480 surface with the Celsius scale, a span of 100
 * and the grid already drawn. Samples go into the channel queues, the channel mask selects what is
 * shown, and Redraw() paints the grid and then the channels over it. The plot is 400 x 400 px with
 * its corner at (50, 30), so one time step is 4 px and 5 degrees are 4 px; the expected
 * coordinates follow from that. SetScale() discards samples, so it has to come before Fill().
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>

#include <ostream>
#include <vector>

#include "curve_surface.h"
#include "image_probe.h"

namespace {

// The grid ends at x 450 and y 430, which leaves 70 px to its right and 50 px below for the axes,
// time labels and legend.
constexpr int kWidth = 520;
constexpr int kHeight = 480;
// qRgb() sets full alpha, as pixel() reports for an RGB32 image, so the colours can be compared
// directly.
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGrid = qRgb(100, 50, 0);
constexpr QRgb kRed = qRgb(230, 0, 0);
constexpr QRgb kGreen = qRgb(0, 230, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);
// Everything above the legend line, which shows the channel colours itself.
const QRect kPlotArea(0, 0, kWidth, 455);

class CurveSurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface.InitCurve(kWidth, kHeight);
        // A fatal failure here keeps the test body from running, so tests may rely on a surface
        // and a valid scale.
        ASSERT_TRUE(surface.hasSurface());
        ASSERT_EQ(surface.SetScale(0, 100), 0);
        surface.DrawGrid();
    }

    QRgb Pixel(int x, int y) const { return surface.image().pixel(x, y); }

    // Measures with the application's font, so the box fits only while the surface draws its
    // labels with that same font.
    QRect LabelBox(const CurveSurface::GridLabel& label) const {
        const QFontMetrics metrics(QGuiApplication::font());
        return {label.topLeft, QSize(metrics.horizontalAdvance(label.text), metrics.height())};
    }

    // The box a time label of one digit takes below grid line i, clear of every line.
    QRect TimeLabelArea(int i) const {
        const QFontMetrics metrics(QGuiApplication::font());
        // For i = 1 this covers x 80 to 99, centred on the grid line at x 90, and starts 5 px
        // below the time axis at y 430.
        return {50 + 40 * i - 10, 435, 20, metrics.height()};
    }

    // Matches the left edge alone, so labels of different kinds that share an x come back
    // together, in the order of GridLabels().
    std::vector<CurveSurface::GridLabel> LabelsAt(int x) const {
        std::vector<CurveSurface::GridLabel> found;
        for (const auto& label : surface.GridLabels()) {
            if (label.topLeft.x() == x) {
                found.push_back(label);
            }
        }
        return found;
    }

    void Fill(int channel, const std::vector<unsigned int>& values) {
        // Oldest value first, as sample k is later drawn at time k. Values beyond what the queue
        // holds push out the earliest ones.
        for (unsigned int v : values) {
            surface.channelQueues[channel].PushDropOldest(v);
        }
    }

    void Redraw() {
        // The grid must come first: it wipes the previous curves and would cover the new ones if
        // drawn last.
        surface.DrawGrid();
        surface.DrawChannels();
    }

    CurveSurface surface;
};

TEST_F(CurveSurfaceTest, SurfaceHasClientSize) {
    EXPECT_EQ(surface.image().size(), QSize(kWidth, kHeight));
    EXPECT_EQ(surface.image().format(), QImage::Format_RGB32);
}

// Dotted lines at every 40 px of the 400 x 400 grid at (50, 30); the cells stay black.
TEST_F(CurveSurfaceTest, GridLinesLieOnTheGrid) {
    const QImage& image = surface.image();
    for (int i = 0; i <= 10; ++i) {
        const int y = 30 + 40 * i;
        const int x = 50 + 40 * i;
        SCOPED_TRACE(i);
        // Dots, not a solid line, and nothing but dots and gaps (left of x 70 the labels sit).
        const QRect row(70, y, 380, 1);
        const int rowDots = CountColour(image, row, kGrid);
        // The bounds leave the dot pattern open: at least 100 of 380 pixels are coloured, but not
        // all of them.
        EXPECT_GE(rowDots, 100);
        EXPECT_LT(rowDots, 380);
        EXPECT_EQ(rowDots + CountColour(image, row, kBlack), 380);
        const QRect column(x, 40, 1, 380);
        EXPECT_GE(CountColour(image, column, kGrid), 100);
        if (i > 0) {  // the temperature labels overlap the axis
            EXPECT_EQ(CountColour(image, column, kGrid) + CountColour(image, column, kBlack), 380);
        }
    }
    for (int cx = 0; cx < 10; ++cx) {
        for (int cy = 0; cy < 10; ++cy) {
            // The centre of a cell, such as (70, 50) for the first one, lies 20 px from the
            // nearest lines.
            EXPECT_EQ(Pixel(70 + 40 * cx, 50 + 40 * cy), kBlack) << cx << "," << cy;
        }
    }
}

// The temperature axis reaches the top edge and the time axis the right edge; the other
// lines stop at the grid.
TEST_F(CurveSurfaceTest, AxesRunOnToTheClientEdges) {
    const QImage& image = surface.image();
    // Rows 0 to 17 lie above the grid's top line at y 30, so colour here comes from the axis
    // running on.
    EXPECT_TRUE(HasColour(image, QRect(50, 0, 1, 18), kGrid));
    EXPECT_TRUE(HasColour(image, QRect(455, 430, kWidth - 455, 1), kGrid));
    // The next line to the right, at x 90, must leave the space above the grid empty.
    EXPECT_FALSE(HasColour(image, QRect(90, 0, 1, 29), kGrid));
    EXPECT_FALSE(HasColour(image, QRect(452, 30, kWidth - 452, 1), kGrid));
    EXPECT_FALSE(HasColour(image, QRect(452, 390, kWidth - 452, 1), kGrid));
    EXPECT_FALSE(HasColour(image, QRect(450, 0, 1, 29), kGrid));
}

TEST_F(CurveSurfaceTest, LabelTextsFollowTheCelsiusScale) {
    QStringList temperatures;
    for (const auto& label : LabelsAt(20)) {
        temperatures << label.text;
    }
    // "Ch1" shares x 20 with the temperature column; it sits on the legend line.
    EXPECT_EQ(temperatures, QStringList({"Ch1", "500 C", "450", "400", "350", "300", "250", "200",
                                         "150", "100", "50"}));

    QStringList times;
    for (const auto& label : surface.GridLabels()) {
        if (label.topLeft.y() == 435) {
            times << label.text;
        }
    }
    // A tenth of the span, 10 here, separates neighbouring labels. The unit shares their y and
    // comes last.
    EXPECT_EQ(times, QStringList({"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100",
                                  " Sec"}));
}

// Every label leaves pixels of its colour inside its box (top-left corner at its point), and
// no white pixel lies outside the white labels' boxes.
TEST_F(CurveSurfaceTest, LabelsAreDrawnInTheirBoxes) {
    const QImage& image = surface.image();
    const auto labels = surface.GridLabels();
    // Four legend entries, ten temperatures (zero has none), eleven times and the time unit.
    ASSERT_EQ(labels.size(), 4u + 10u + 11u + 1u);
    // A mask with one bit per pixel: 1 marks places where a white label may have left white.
    QImage explained(image.size(), QImage::Format_Mono);
    explained.fill(0);
    for (const auto& label : labels) {
        const QRect box = LabelBox(label);
        EXPECT_TRUE(HasColour(image, box, label.colour)) << label.text.toStdString();
        if (label.colour == kWhite) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    // A box may reach past the image edge, where setPixel() would be out of range.
                    if (image.rect().contains(x, y)) {
                        explained.setPixel(x, y, 1);
                    }
                }
            }
        }
    }
    int strayWhite = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // For a mono image pixelIndex() gives the stored bit, so 0 means that no white label
            // accounts for this pixel.
            if (image.pixel(x, y) == kWhite && explained.pixelIndex(x, y) == 0) {
                ++strayWhite;
            }
        }
    }
    EXPECT_EQ(strayWhite, 0);

    // Legend colours and places.
    const int legendY = kHeight - 18;
    const QFontMetrics metrics(QGuiApplication::font());
    EXPECT_TRUE(HasColour(image, QRect(20, legendY, 40, metrics.height()), kRed));
    EXPECT_TRUE(HasColour(image, QRect(80, legendY, 40, metrics.height()), kGreen));
    EXPECT_TRUE(HasColour(image, QRect(140, legendY, 40, metrics.height()), kYellow));
    EXPECT_TRUE(
        HasColour(image, QRect(kWidth / 2, legendY, 100, metrics.height()), qRgb(100, 100, 0)));
}

TEST_F(CurveSurfaceTest, NoTemperatureLabelOnTheTimeAxis) {
    const QFontMetrics metrics(QGuiApplication::font());
    // A label starts 10 px above its line, so one for zero would start at y 420. The 29 px width
    // stops short of the axis at x 50. The check at y 380 finds the label of 50, which shows that
    // the method can see one.
    EXPECT_FALSE(HasColour(surface.image(), QRect(20, 420, 29, metrics.height()), kWhite));
    EXPECT_TRUE(HasColour(surface.image(), QRect(20, 380, 29, metrics.height()), kWhite));
}

TEST_F(CurveSurfaceTest, FahrenheitChangesTheTemperatureLabels) {
    const QFontMetrics metrics(QGuiApplication::font());
    const QRect topLabel(20, 20, 60, metrics.height());
    // copy() makes a separate image, so the redraw below does not alter it.
    const QImage celsius = surface.image().copy(topLabel);

    ASSERT_EQ(surface.SetScale(1, 100), 0);
    surface.DrawGrid();

    EXPECT_NE(surface.image().copy(topLabel), celsius);
    EXPECT_TRUE(HasColour(surface.image(), topLabel, kWhite));
    QStringList temperatures;
    for (const auto& label : LabelsAt(20)) {
        temperatures << label.text;
    }
    EXPECT_EQ(temperatures, QStringList({"Ch1", "1000 F", "900", "800", "700", "600", "500", "400",
                                         "300", "200", "100"}));
    EXPECT_EQ(surface.unitText(), " F");
    EXPECT_EQ(surface.tempMax(), 1000);
}

TEST_F(CurveSurfaceTest, ShortSpanGivesAllTimeLabelsZero) {
    // QImage shares its data until one side is written to, so this snapshot keeps the old picture
    // when the surface is redrawn.
    const QImage normal = surface.image();
    // The step between labels is a whole number: 5 / 10 gives 0, and so do all its multiples.
    ASSERT_EQ(surface.SetScale(0, 5), 0);
    surface.DrawGrid();

    const QImage zero = surface.image().copy(TimeLabelArea(0));
    // Guards the comparisons below, since two blank areas would be equal as well.
    ASSERT_TRUE(HasColour(zero, zero.rect(), kWhite));
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(surface.image().copy(TimeLabelArea(i)), zero) << "label " << i;
    }
    // With span 100 the same places show 10, 20, ...
    EXPECT_NE(normal.copy(TimeLabelArea(1)), zero);
}

struct MapCase {
    int unit;
    int span;
    int time;
    int temp;
    QPoint pixel;
};

// Names a failing case by its input; the expected pixel appears in the assertion's own output.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << "unit " << c.unit << " span " << c.span << " (" << c.time << ", " << c.temp << ")";
}

class MapToGridTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapToGridTest, MapsToPixel) {
    const MapCase c = GetParam();
    CurveSurface surface;
    surface.InitCurve(kWidth, kHeight);
    // The result is not checked, because the cases with span 0 make this call fail on purpose.
    surface.SetScale(c.unit, c.span);
    int x = c.time;
    int y = c.temp;
    // Both arguments are passed by reference: time and temperature go in, pixel coordinates come
    // out.
    surface.MapToGrid(x, y);
    EXPECT_EQ(QPoint(x, y), c.pixel);
}

// Worked through for (30, 250): x = 50 + 30 * 400 / 100 = 170 and y = 430 - 250 * 400 / 500 = 230.
// Truncation shows with temperature 7, where 7 * 400 / 500 gives 5 and so y 425. Values are
// limited at the top and right edges but not at zero, so -50 lands at y 470. With span 0 the sign
// of the time picks the right or left edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapToGridTest,
    ::testing::Values(MapCase{0, 100, 30, 250, {170, 230}},   // inside the grid
                      MapCase{0, 100, 0, 500, {50, 30}},      // scale end on the top line
                      MapCase{0, 100, 0, 900, {50, 30}},      // above the scale: top line
                      MapCase{0, 100, 50, 0, {250, 430}},     // zero on the time axis
                      MapCase{0, 100, 250, 100, {450, 350}},  // past the span: right edge
                      MapCase{0, 100, 3, 7, {62, 425}},       // truncating division
                      MapCase{0, 100, 10, -50, {90, 470}},    // negative: below the axis
                      MapCase{0, 100, -10, 250, {10, 230}},   // negative time: left of it
                      MapCase{1, 100, 30, 500, {170, 230}},   // Fahrenheit scale
                      MapCase{0, 300, 150, 250, {250, 230}},  // a profile's span
                      MapCase{0, 0, 5, 250, {450, 230}},      // failed span: no division
                      MapCase{0, 0, -5, 250, {50, 230}}));

// The oldest sample goes once a channel holds 100; sample k is drawn at time k.
TEST_F(CurveSurfaceTest, HundredAndFirstSampleDropsTheOldest) {
    std::vector<unsigned int> values;
    // Gives 101 values from 0 to 500, one more than the channel keeps.
    for (unsigned int k = 0; k <= 100; ++k) {
        values.push_back(5 * k);
    }
    Fill(0, values);
    ASSERT_EQ(surface.channelQueues[0].Count(), 100u);
    EXPECT_EQ(surface.channelQueues[0].At(0), 5u);

    surface.channelMask = 1;
    Redraw();
    EXPECT_EQ(Pixel(50, 426), kRed);  // 5 at time 0
    EXPECT_NE(Pixel(50, 430), kRed);  // the dropped 0 would start here
    // Time 99 lies at 50 + 4 * 99 = 446, and 500 is the end of the scale.
    EXPECT_EQ(Pixel(446, 30), kRed);  // 500 at time 99, on the top line
}

// Combines the prepared surface with a sample count as the parameter.
class RunOnTest : public CurveSurfaceTest, public ::testing::WithParamInterface<int> {};

// Only a channel holding exactly timeSpan samples holds its last value to the right edge.
TEST_P(RunOnTest, FullChannelRunsOnToTheRightEdge) {
    const int samples = GetParam();
    Fill(1, std::vector<unsigned int>(samples, 300));  // y = 430 - 240 = 190
    surface.channelMask = 2;
    Redraw();

    // The last sample sits at x 442 for 99 samples and at x 446 for 100, so green at 448 or 450
    // can come only from the run-on.
    const QPoint last(50 + 4 * (samples - 1), 190);
    EXPECT_EQ(Pixel(last.x(), last.y()), kGreen);
    const bool full = samples == 100;
    EXPECT_EQ(Pixel(448, 190) == kGreen, full);
    EXPECT_EQ(Pixel(450, 190) == kGreen, full);
    // Even a full channel stops at the grid's right edge.
    EXPECT_EQ(Pixel(451, 190), kBlack);
}

// The count just below full and the full one, so the test pins the exact switch.
INSTANTIATE_TEST_SUITE_P(Counts, RunOnTest, ::testing::Values(99, 100));

TEST_F(CurveSurfaceTest, ZeroOnTheTimeAxisAndTopValuesOnTheTopLine) {
    Fill(0, std::vector<unsigned int>(20, 0));
    Fill(1, std::vector<unsigned int>(20, 1200));
    surface.channelMask = 3;
    Redraw();
    // Twenty samples span times 0 to 19, thus x 50 to 126, which is 77 pixels without a gap. The
    // 1200 of the second channel is limited to the top line.
    EXPECT_EQ(CountColour(surface.image(), QRect(50, 430, 77, 1), kRed), 77);
    EXPECT_EQ(CountColour(surface.image(), QRect(50, 30, 77, 1), kGreen), 77);
}

TEST_F(CurveSurfaceTest, ChannelThreeLiesOnTop) {
    Fill(0, std::vector<unsigned int>(10, 250));
    Fill(2, std::vector<unsigned int>(10, 250));
    surface.channelMask = 7;
    Redraw();
    // Both curves run along y 230, and x 70 is time 5, well inside their ten samples. The later
    // channel covers the earlier one.
    EXPECT_EQ(Pixel(70, 230), kYellow);
}

TEST_F(CurveSurfaceTest, MaskedChannelKeepsSamplesButIsNotDrawn) {
    Fill(0, std::vector<unsigned int>(30, 100));
    Fill(1, std::vector<unsigned int>(30, 400));
    surface.channelMask = 1;
    Redraw();
    EXPECT_TRUE(HasColour(surface.image(), kPlotArea, kRed));
    EXPECT_FALSE(HasColour(surface.image(), kPlotArea, kGreen));
    EXPECT_EQ(surface.channelQueues[1].Count(), 30u);

    surface.channelMask = 3;
    Redraw();
    // 400 lies at 430 - 320 = 110, and x 50 is the first sample, so the old history is drawn and
    // not just new values.
    EXPECT_EQ(Pixel(50, 110), kGreen);  // its history shows at the next refresh
}

TEST_F(CurveSurfaceTest, ZeroSpanFailsAndLeavesQueuesWithoutStorage) {
    Fill(0, {100, 200});
    // The failed call also drops the samples and the storage, so nothing of the former scale
    // remains.
    EXPECT_EQ(surface.SetScale(1, 0), -2);
    for (auto& queue : surface.channelQueues) {
        EXPECT_EQ(queue.Capacity(), 0u);
        // Pushing into a queue without storage is ignored, so callers need not check the scale
        // first.
        queue.PushDropOldest(123);
        EXPECT_EQ(queue.Count(), 0u);
    }
    surface.channelMask = 7;
    surface.DrawGrid();
    // Taken between the two drawing steps, so any trace left by the channels would show as a
    // difference.
    const QImage grid = surface.image();
    surface.DrawChannels();
    EXPECT_EQ(surface.image(), grid);

    EXPECT_EQ(surface.SetScale(0, -3), -2);
    EXPECT_EQ(surface.channelQueues[0].Capacity(), 0u);

    // A valid span afterwards restores the storage, so the failure is not permanent.
    ASSERT_EQ(surface.SetScale(0, 100), 0);
    surface.channelQueues[0].PushDropOldest(123);
    EXPECT_EQ(surface.channelQueues[0].Count(), 1u);
}

TEST_F(CurveSurfaceTest, SetScaleAndClearSamplesDiscardSamples) {
    Fill(0, {100, 200, 300});
    ASSERT_EQ(surface.SetScale(0, 100), 0);
    EXPECT_TRUE(surface.channelQueues[0].IsEmpty());
    // The capacity is the span plus one, although a channel stops at 100 samples.
    EXPECT_EQ(surface.channelQueues[0].Capacity(), 101u);

    Fill(2, {100, 200});
    surface.ClearSamples();
    EXPECT_TRUE(surface.channelQueues[2].IsEmpty());
    // Unlike a failed SetScale(), clearing keeps the storage, so new samples can follow at once.
    EXPECT_EQ(surface.channelQueues[2].Capacity(), 101u);
}

TEST_F(CurveSurfaceTest, SeriesOfOnePointDrawsNothingButInvalidates) {
    int invalidations = 0;
    surface.setInvalidateHandler([&invalidations] { ++invalidations; });
    const QImage before = surface.image();
    const int times[] = {20};
    const int temps[] = {300};

    surface.DrawSeries(qRgb(255, 0, 0), times, temps, 1, 0);
    EXPECT_EQ(surface.image(), before);
    // Counts the calls, even when there was no line to draw.
    EXPECT_EQ(surface.seriesDrawCount(), 1);
    EXPECT_EQ(invalidations, 1);

    // Null arrays are accepted as long as the count is 0, and the repaint is still requested.
    surface.DrawSeries(qRgb(255, 0, 0), nullptr, nullptr, 0, 0);
    EXPECT_EQ(surface.image(), before);
    EXPECT_EQ(invalidations, 2);
}

TEST_F(CurveSurfaceTest, SeriesDrawsOverAFreshGrid) {
    Fill(0, std::vector<unsigned int>(10, 100));
    surface.channelMask = 1;
    Redraw();
    ASSERT_TRUE(HasColour(surface.image(), kPlotArea, kRed));

    // Doubling the span halves the step to 2 px per time unit, so time 100 lies at x 250 and 200
    // at x 450. The call also discards the samples drawn above.
    ASSERT_EQ(surface.SetScale(0, 200), 0);
    const int times[] = {0, 100, 200};
    const int temps[] = {25, 250, 250};
    surface.DrawSeries(qRgb(0, 255, 0), times, temps, 3, 1);

    EXPECT_FALSE(HasColour(surface.image(), kPlotArea, kRed));  // grid redrawn
    EXPECT_EQ(Pixel(50, 410), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel(250, 230), qRgb(0, 255, 0));
    // Time 150 has no point of its own, so colour here proves that the points are joined by a
    // line.
    EXPECT_EQ(Pixel(350, 230), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel(450, 230), qRgb(0, 255, 0));
}

TEST(CurveSurfaceNoSurfaceTest, DrawingWithoutSurfaceIsSkipped) {
    CurveSurface surface;
    // A width of 0 yields no image. Scale and queues work all the same, while the drawing calls
    // return without effect.
    surface.InitCurve(0, 480);
    EXPECT_FALSE(surface.hasSurface());
    EXPECT_EQ(surface.SetScale(0, 100), 0);
    surface.channelQueues[0].PushDropOldest(100);
    surface.channelMask = 7;
    surface.DrawGrid();
    surface.DrawChannels();
    const int times[] = {0, 10};
    const int temps[] = {0, 100};
    surface.DrawSeries(qRgb(255, 0, 0), times, temps, 2, 1);
    EXPECT_TRUE(surface.image().isNull());
    EXPECT_EQ(surface.channelQueues[0].Count(), 1u);
}

}  // namespace
