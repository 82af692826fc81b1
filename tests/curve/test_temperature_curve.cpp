/*
 * Checks that the curve widget has a fixed size, makes its memory surface on InitCurve and shows
 * that surface pixel for pixel when painted.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "temperature_curve.h"

namespace {

TEST(TemperatureCurveTest, IsFindableAndKeepsItsPixelSize) {
    CTemperatureCurve curve;
    EXPECT_EQ(curve.objectName(), "curve");
    EXPECT_EQ(curve.accessibleName(), "Tempe curve");
    EXPECT_EQ(curve.size(), QSize(CTemperatureCurve::kWidth, CTemperatureCurve::kHeight));
    EXPECT_EQ(curve.minimumSize(), curve.maximumSize());
    // The attribute tells Qt not to erase the background before painting, so the widget has to
    // cover its whole area itself.
    EXPECT_TRUE(curve.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(TemperatureCurveTest, InitCurveMakesASurfaceOfTheClientSize) {
    CTemperatureCurve curve;
    EXPECT_FALSE(curve.surface().hasSurface());
    curve.InitCurve();
    EXPECT_EQ(curve.surface().image().size(), curve.size());
}

// Painting shows exactly the memory surface.
TEST(TemperatureCurveTest, PaintCopiesTheSurface) {
    CTemperatureCurve curve;
    curve.InitCurve();
    CurveSurface& surface = curve.surface();
    ASSERT_EQ(surface.SetScale(0, 100), 0);
    // Channel 0 rises from 100 to 395 and channel 2 falls from 450 to 273, so the two lines
    // differ.
    for (unsigned int v = 0; v < 60; ++v) {
        surface.channelQueues[0].PushDropOldest(100 + 5 * v);
        surface.channelQueues[2].PushDropOldest(450 - 3 * v);
    }
    // 5 is binary 101: bits 0 and 2, matching the two queues filled above.
    surface.channelMask = 5;
    surface.DrawGrid();
    surface.DrawChannels();
    curve.Invalidate();

    // Both sides need the same pixel format, because QImage equality compares the format too.
    const QImage shown = curve.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, surface.image());

    // Draws after the first grab and without Invalidate: grab renders the widget anew, so painting
    // must read the surface as it is now.
    const int times[] = {0, 50, 100};
    const int temps[] = {100, 400, 200};
    surface.DrawSeries(qRgb(255, 0, 0), times, temps, 3, 1);
    EXPECT_EQ(curve.grab().toImage().convertToFormat(QImage::Format_RGB32), surface.image());
}

}  // namespace
