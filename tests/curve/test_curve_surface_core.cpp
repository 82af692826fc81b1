#include <gtest/gtest.h>

#include "curve_surface.h"
#include "image_probe.h"

namespace {

// Reply decoding draws profiles from tests that have no Gui application: the lines and
// series must still be drawn, only the texts are left out.
TEST(CurveSurfaceWithoutGuiTest, DrawsLinesAndSeriesWithoutText) {
    CurveSurface surface;
    surface.InitCurve(520, 480);
    ASSERT_TRUE(surface.hasSurface());
    ASSERT_EQ(surface.SetScale(0, 100), 0);

    const int times[] = {0, 100};
    const int temps[] = {250, 250};
    surface.DrawSeries(qRgb(255, 0, 0), times, temps, 2, 1);

    const QImage& image = surface.image();
    EXPECT_TRUE(HasColour(image, QRect(70, 30, 380, 1), qRgb(100, 50, 0)));
    EXPECT_EQ(CountColour(image, QRect(50, 230, 401, 1), qRgb(255, 0, 0)), 401);
    EXPECT_FALSE(HasColour(image, image.rect(), qRgb(255, 255, 255)));
    EXPECT_EQ(surface.seriesDrawCount(), 1);
}

}  // namespace
