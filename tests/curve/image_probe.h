#pragma once

#include <QImage>
#include <QRect>

// Pixel counting over a rectangle of the curve's image (clipped to the image).
inline int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    const QRect clipped = area.intersected(image.rect());
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (image.pixel(x, y) == colour) {
                ++count;
            }
        }
    }
    return count;
}

inline bool HasColour(const QImage& image, const QRect& area, QRgb colour) {
    return CountColour(image, area, colour) > 0;
}
