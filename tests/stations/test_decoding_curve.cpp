/*
 * Feeds hand-built station replies to the decoder and reads the drawn curve back as pixels. Each
 * test has its own surface, fake console and station state; replies decoded within one test build
 * on each other, so their order matters. Colours tell the two kinds of curve apart: red for a
 * profile, green for a run.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "curve_surface.h"
#include "decoding.h"
#include "fake_console.h"
#include "reply_builder.h"

namespace {

class DecodingOnCurve : public ::testing::Test {
  protected:
    DecodingOnCurve() {
        surface.InitCurve(500, 480);
        console.curve = &surface;
    }
    void Decode(const Reply& reply) {
        DecodeOnto(console, StationModel::Ri7640, state, reply.data(), reply.size());
    }
    QRgb PixelAt(int time, int temp) const {
        surface.MapToGrid(time, temp);
        // MapToGrid has by now turned the two local copies into pixel coordinates; the mask drops
        // alpha, leaving plain RRGGBB to compare.
        return surface.image().pixel(time, temp) & 0xFFFFFF;
    }

    CurveSurface surface;
    FakeConsole console;
    StationState state;
};

TEST_F(DecodingOnCurve, ProfileRescalesAndDrawsInRed) {
    Decode(Reply('D', '2')
               .Text("05")
               .Data({2})
               .Word(300)
               .Word(100)
               .Word(200)
               .Data({50})
               .Word(200)
               .Word(300)
               .Data({50}));
    // The two stretches last 100 and 200, so their ends fall at 100 and 100 + 200 = 300, the total
    // sent ahead of them.
    EXPECT_EQ(surface.timeSpan(), 300);
    EXPECT_EQ(surface.seriesDrawCount(), 1);
    EXPECT_EQ(PixelAt(0, 100), 0xFF0000u);
    EXPECT_EQ(PixelAt(100, 200), 0xFF0000u);
    EXPECT_EQ(PixelAt(300, 300), 0xFF0000u);
    EXPECT_GE(console.invalidations, 1);
    EXPECT_TRUE(console.messages.empty());
}

TEST_F(DecodingOnCurve, RunTraceIsDrawnInGreen) {
    state.lastProfile = 1;
    for (int seconds : {1, 2, 3}) {
        // The last word is ten times the drawn time: 10 with temperature 160 lands at (1, 160).
        Decode(Reply('1', 'H').Data({1}).Word(150 + 10 * seconds).Data({60}).Word(seconds * 10));
    }
    EXPECT_EQ(surface.seriesDrawCount(), 3);
    EXPECT_EQ(PixelAt(1, 160), 0x00FF00u);
    EXPECT_EQ(PixelAt(3, 180), 0x00FF00u);
}

TEST_F(DecodingOnCurve, NullProfileLeavesAnEmptyGrid) {
    Decode(Reply('1', 'H').Data({1}).Word(200).Data({60}).Word(10));
    Decode(Reply('1', 'H').Data({1}).Word(200).Data({60}).Word(20));
    // Proves the trace was there first; otherwise the check after the null profile could pass on a
    // curve never drawn.
    ASSERT_EQ(PixelAt(2, 200), 0x00FF00u);
    Decode(Reply('D', '2').Text("01").Data({0}).Word(0));
    EXPECT_NE(PixelAt(2, 200), 0x00FF00u);
    EXPECT_EQ(console.messages.back(), (ShownMessage{"profile is null ", 5}));
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed;
    // "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
