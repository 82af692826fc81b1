/*
 * Drives a Recorder wired to a CurveSurface and checks what reaches the curve, the saved file and
 * the repaint callback. A sample given to RecordSample is only posted towards the curve, so the
 * tests run processEvents before they look at the curve's queues or pixels. Ticked channel boxes
 * decide two things: whether the curve is fed at all, and, through the curve's mask, which
 * channels are drawn. The callback does no painting here; it counts into invalidations, which
 * shows how often a redraw was asked for. The last test runs the same path with no curve attached.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "curve_surface.h"
#include "error_report.h"
#include "recorder.h"
#include "recording_fakes.h"

namespace {

constexpr auto U = Qt::Unchecked;
constexpr auto C = Qt::Checked;
constexpr auto P = Qt::PartiallyChecked;

// Index 0 is the oldest value: feeding 100, 101, 102 gives the vector in that order.
std::vector<unsigned int> Contents(const QueueData<unsigned int>& queue) {
    std::vector<unsigned int> values;
    for (uint32_t k = 0; k < queue.Count(); ++k) {
        values.push_back(queue.At(k));
    }
    return values;
}

// Only exact colour matches count, so blended pixels are missed. Clipping keeps pixel() inside the
// image; an area wholly outside gives an empty rectangle, whose bottom lies above its top, and the
// count stays 0.
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    const QRect clipped = area.intersected(image.rect());
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

class CurveFeeding : public ::testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so the tests can rely on the
    // folder and the scale.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        curve.InitCurve(640, 480);
        ASSERT_EQ(curve.SetScale(0, 100), 0);
        curve.channelMask = 0;
        recorder = std::make_unique<Recorder>(temp.path(), clock, prompts, errorLog, &curve,
                                              [this] { ++invalidations; });
    }

    // A rectangle of width w ends at left + w - 1, so the extra 1 takes in the grid's right and
    // bottom edge lines.
    QRect GridArea() const {
        return QRect(curve.gridLeft(), curve.gridTop(), curve.gridWidth() + 1,
                     curve.gridHeight() + 1);
    }
    int ChannelPixels(int channel) const {
        return CountColour(curve.image(), GridArea(), curve.channelColor(channel));
    }

    QTemporaryDir temp;
    SteppableClock clock{QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9))};
    RecordingPrompts prompts;
    // Initialised from temp and clock, so it has to be declared after both.
    ErrorReport errorLog{temp.path(), clock};
    CurveSurface curve;
    int invalidations = 0;
    // Declared last and so destroyed first, while the clock, log, curve and counter it was given
    // still exist.
    std::unique_ptr<Recorder> recorder;
};

// One temperature unit with a reading per channel, the values the curve should hold, and the tail
// of the file row. The row leaves out what precedes the readings.
struct UnitCase {
    int unit;
    std::array<uint16_t, 3> read;
    std::array<unsigned int, 3> plotted;
    const char* row;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << "unit " << c.unit;
}

class CurveValueByUnit : public CurveFeeding, public ::testing::WithParamInterface<UnitCase> {};

// The curve gets the remainder of one scale; the file always gets the reading.
TEST_P(CurveValueByUnit, PlotsTheRemainderAndWritesTheReading) {
    const UnitCase c = GetParam();
    recorder->setTempUnit(c.unit);
    recorder->OnChannelClicked(1, {C, U, U});
    ASSERT_FALSE(recorder->OnSaveClicked(Qt::Checked, temp.path()).untickSave);
    const QString csvPath = recorder->csvPath();

    clock.Advance(1);
    recorder->RecordSample(c.read[0], c.read[1], c.read[2]);
    EXPECT_EQ(curve.channelQueues[0].Count(), 0u) << "the curve takes the sample when queued";
    EXPECT_EQ(invalidations, 0);
    // Until this call the sample waits in the event queue. One sample covers three channels, yet
    // asks for a single redraw.
    QCoreApplication::processEvents();

    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(Contents(curve.channelQueues[ch]), std::vector<unsigned int>{c.plotted[ch]})
            << "channel " << ch + 1;
        EXPECT_EQ(recorder->curveSample()[ch], c.plotted[ch]);
    }
    EXPECT_EQ(invalidations, 1);

    // Saving is stopped before the file is read, so that a row still queued in the recorder has
    // been written out.
    recorder->OnSaveClicked(Qt::Unchecked, temp.path());
    QFile file(csvPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(c.row));
}

// Unit 0 wraps at 500: 1234 - 2 * 500 = 234, and 499 stays. Unit 1 wraps at 1000, so 1000 itself
// becomes 0. Unit 2 passes readings through, and its 7 shows that the file pads to three digits.
INSTANTIATE_TEST_SUITE_P(
    Units, CurveValueByUnit,
    ::testing::Values(UnitCase{0, {520, 1234, 499}, {20, 234, 499}, ",520,1234,499\r\n"},
                      UnitCase{1, {520, 1234, 1000}, {520, 234, 0}, ",520,1234,1000\r\n"},
                      UnitCase{2, {520, 1234, 7}, {520, 1234, 7}, ",520,1234,007\r\n"}));

TEST_F(CurveFeeding, SamplesAreDrawnOnlyForTickedChannels) {
    recorder->OnChannelClicked(2, {U, C, U});
    EXPECT_EQ(curve.channelMask, 0b010u);
    // Events are processed after each sample, so three samples give three separate redraw
    // requests.
    for (uint16_t v = 100; v < 103; ++v) {
        recorder->RecordSample(v, v, v);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Contents(curve.channelQueues[0]), (std::vector<unsigned int>{100, 101, 102}));
    EXPECT_EQ(ChannelPixels(0), 0) << "channel 1 is fed but not drawn";
    EXPECT_GT(ChannelPixels(1), 0);
    EXPECT_EQ(invalidations, 3);
}

TEST_F(CurveFeeding, ClearingTheLastBoxWipesTheCurveAndTickingAgainStartsEmpty) {
    recorder->OnChannelClicked(1, {C, U, U});
    recorder->OnChannelClicked(2, {C, C, U});
    // Channel 2 runs 50 above channel 1, which keeps one line from covering the other when pixels
    // are counted.
    for (uint16_t v = 100; v < 104; ++v) {
        recorder->RecordSample(v, v + 50, v);
        QCoreApplication::processEvents();
    }
    ASSERT_GT(ChannelPixels(0), 0);
    ASSERT_GT(ChannelPixels(1), 0);

    // The array holds the box states after the click; the first argument names the box that was
    // clicked.
    recorder->OnChannelClicked(1, {U, C, U});
    EXPECT_TRUE(recorder->curveActive());
    EXPECT_EQ(curve.channelQueues[0].Count(), 4u) << "one box still ticked keeps the samples";
    const int before = invalidations;

    recorder->OnChannelClicked(2, {U, U, U});
    EXPECT_FALSE(recorder->curveActive());
    EXPECT_EQ(curve.channelMask, 0u);
    EXPECT_EQ(invalidations, before + 1);
    for (const auto& queue : curve.channelQueues) {
        EXPECT_TRUE(queue.IsEmpty());
    }
    EXPECT_EQ(ChannelPixels(0), 0);
    EXPECT_EQ(ChannelPixels(1), 0);

    recorder->RecordSample(300, 300, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(curve.channelQueues[0].IsEmpty()) << "nothing is fed while no box is ticked";

    recorder->OnChannelClicked(3, {U, U, C});
    EXPECT_EQ(curve.channelQueues[2].Count(), 0u) << "ticking draws nothing at once";
    recorder->RecordSample(400, 410, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(Contents(curve.channelQueues[2]), std::vector<unsigned int>{420});
}

// The channel counts from 1, so box 3 belongs to bit 0b100.
struct MaskCase {
    unsigned int maskBefore;
    int channel;
    std::array<Qt::CheckState, 3> boxes;
    unsigned int maskAfter;
    bool active;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "mask " << c.maskBefore << " box " << c.channel << " states " << c.boxes[0] << c.boxes[1]
        << c.boxes[2];
}

class ChannelBox : public CurveFeeding, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ChannelBox, SetsTheChannelBitAndTheActiveFlag) {
    const MaskCase c = GetParam();
    curve.channelMask = c.maskBefore;
    recorder->OnChannelClicked(c.channel, c.boxes);
    EXPECT_EQ(curve.channelMask, c.maskAfter);
    EXPECT_EQ(recorder->curveActive(), c.active);
}

// Box 2 unticked turns 0b011 into 0b001. The active flag follows fully ticked boxes and not the
// mask: 0b100 with {U, U, P} is inactive although a bit is set.
INSTANTIATE_TEST_SUITE_P(Boxes, ChannelBox,
                         ::testing::Values(MaskCase{0b000, 3, {U, U, C}, 0b100, true},
                                           MaskCase{0b011, 2, {C, U, U}, 0b001, true},
                                           // A box in neither state leaves its bit.
                                           MaskCase{0b100, 3, {U, U, P}, 0b100, false},
                                           MaskCase{0b010, 1, {P, C, U}, 0b010, true}));

TEST_F(CurveFeeding, UnitChangeRescalesAndDropsTheCurveSamplesOnly) {
    recorder->OnChannelClicked(1, {C, U, U});
    ASSERT_FALSE(recorder->OnSaveClicked(Qt::Checked, temp.path()).untickSave);
    recorder->RecordSample(200, 200, 200);
    QCoreApplication::processEvents();
    ASSERT_EQ(curve.channelQueues[0].Count(), 1u);
    const int before = invalidations;

    recorder->setTempUnit(1);
    // Setting the unit and applying it to the curve are separate calls; the unit must be set
    // first, since this one picks the scale from it.
    recorder->OnCurveUnit();
    EXPECT_EQ(curve.tempMax(), 1000);
    EXPECT_EQ(curve.timeSpan(), 100);
    EXPECT_TRUE(curve.channelQueues[0].IsEmpty());
    EXPECT_EQ(invalidations, before + 1);
    EXPECT_EQ(recorder->sampleQueue(0).Count(), 1u) << "the file's samples are kept";
}

TEST_F(CurveFeeding, SampleQueuedForAGoneRecorderIsNeverDelivered) {
    recorder->OnChannelClicked(1, {C, U, U});
    recorder->RecordSample(250, 250, 250);
    // Destroyed between posting and delivery: the pending sample must go with the recorder, or it
    // would run on a dead object.
    recorder.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(curve.channelQueues[0].IsEmpty());
    EXPECT_EQ(invalidations, 0);
}

// With a null curve the wrapping still happens (520 becomes 20), and both the unit change and
// clearing the last box must work without touching a curve.
TEST(CurveAbsent, SamplesAreTakenAndNothingIsDrawn) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    SteppableClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)));
    RecordingPrompts prompts;
    ErrorReport errorLog(temp.path(), clock);
    int invalidations = 0;
    Recorder recorder(temp.path(), clock, prompts, errorLog, nullptr, [&] { ++invalidations; });

    recorder.OnChannelClicked(1, {C, U, U});
    EXPECT_TRUE(recorder.curveActive());
    recorder.setTempUnit(0);
    recorder.RecordSample(520, 1, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.curveSample()[0], 20u);
    recorder.OnCurveUnit();
    recorder.OnChannelClicked(1, {U, U, U});
    EXPECT_FALSE(recorder.curveActive());
    EXPECT_EQ(invalidations, 0);
}

}  // namespace
