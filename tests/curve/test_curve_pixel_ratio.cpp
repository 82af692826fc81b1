// The curve on a scaled screen: the same geometry in logical pixels, drawn with the screen's
// pixels rather than doubled ones.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>

#include "curve_surface.h"

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 480;

CurveSurface Drawn(qreal ratio) {
    CurveSurface surface;
    surface.InitCurve(kWidth, kHeight, ratio);
    EXPECT_EQ(surface.SetScale(0, 100), 0);
    surface.DrawGrid();
    return surface;
}

// 2 x 2 blocks, aligned, inside `logical` (scaled by 2) whose four pixels are not all alike:
// none when the picture is a pixel-doubled one.
int MixedBlocks(const QImage& image, const QRect& logical) {
    int mixed = 0;
    for (int y = 2 * logical.top(); y + 1 < 2 * (logical.bottom() + 1); y += 2) {
        for (int x = 2 * logical.left(); x + 1 < 2 * (logical.right() + 1); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p) {
                ++mixed;
            }
        }
    }
    return mixed;
}

// The smallest rectangle holding every pixel of that colour.
QRect ColourBounds(const QImage& image, QRgb colour) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

TEST(CurvePixelRatio, TwiceThePixelsTheSameLogicalGeometryAndSharpText) {
    const CurveSurface plain = Drawn(1.0);
    const CurveSurface sharp = Drawn(2.0);
    ASSERT_TRUE(sharp.hasSurface());
    EXPECT_EQ(sharp.image().size(), QSize(2 * kWidth, 2 * kHeight));
    EXPECT_EQ(sharp.image().devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.image().deviceIndependentSize(), QSizeF(kWidth, kHeight));
    EXPECT_EQ(sharp.width(), kWidth);
    EXPECT_EQ(sharp.gridLeft(), plain.gridLeft());
    EXPECT_EQ(sharp.gridBottom(), plain.gridBottom());
    ASSERT_EQ(sharp.GridLabels().size(), plain.GridLabels().size());
    for (size_t i = 0; i < plain.GridLabels().size(); ++i) {
        EXPECT_EQ(sharp.GridLabels()[i].topLeft, plain.GridLabels()[i].topLeft);
        EXPECT_EQ(sharp.GridLabels()[i].text, plain.GridLabels()[i].text);
    }
    // The grid covers the same logical rectangle.
    const QRect plainGrid = ColourBounds(plain.image(), CurveSurface::kGridColour);
    const QRect sharpGrid = ColourBounds(sharp.image(), CurveSurface::kGridColour);
    ASSERT_FALSE(plainGrid.isEmpty());
    EXPECT_NEAR(sharpGrid.left() / 2.0, plainGrid.left(), 2.0);  // dotted lines end on another dot
    EXPECT_NEAR(sharpGrid.top() / 2.0, plainGrid.top(), 2.0);    // dotted lines end on another dot
    EXPECT_NEAR(sharpGrid.right() / 2.0, plainGrid.right(),
                2.0);  // dotted lines end on another dot
    EXPECT_NEAR(sharpGrid.bottom() / 2.0, plainGrid.bottom(),
                2.0);  // dotted lines end on another dot

    // The title's glyphs use the finer pixels; the doubled picture of the plain one does not.
    const CurveSurface::GridLabel title = [&] {
        for (const auto& label : plain.GridLabels()) {
            if (label.text == QLatin1String("Tempe curve")) {
                return label;
            }
        }
        return CurveSurface::GridLabel{};
    }();
    ASSERT_FALSE(title.text.isEmpty());
    const QFontMetrics metrics(QGuiApplication::font());
    const QRect box(title.topLeft, QSize(metrics.horizontalAdvance(title.text), metrics.height()));
    const QImage doubled = plain.image().scaled(2 * kWidth, 2 * kHeight);
    EXPECT_EQ(MixedBlocks(doubled, box), 0);
    EXPECT_GT(MixedBlocks(sharp.image(), box), 20);
}

}  // namespace
