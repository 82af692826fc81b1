#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

#include "recording_view.h"

// Draws a recording's shown range into an image, light background, a real clock-time axis and a
// value axis fitted to the shown curves. Knows nothing of widgets: the viewer copies the image.
class RecordingPlot {
  public:
    static constexpr QRgb kBackground = qRgb(255, 255, 255);
    static QRgb ChannelColour(int channel);

    // The plotting area inside an image of `size` (logical pixels).
    static QRect PlotArea(const QSize& size);
    // Time at a horizontal position of the plotting area; clamped to the shown range.
    static qint64 TimeAtX(const RecordingView& view, const QSize& size, double x);

    // An image of `size` logical pixels at `devicePixelRatio`, with a cursor line when given.
    static QImage Draw(const RecordingView& view, const QSize& size, qreal devicePixelRatio,
                       std::optional<qint64> cursorMs);
};
