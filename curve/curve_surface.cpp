/*
 * Draws the temperature chart into an in-memory image: a grid of ten by ten cells with its labels,
 * and curves on top. InitCurve creates the image and resets the scale, so SetScale comes after it;
 * SetScale also gives the queues and the plot buffer their storage, and DrawChannels shows nothing
 * without that. SetScale does not repaint, so a new scale becomes visible with the next DrawGrid,
 * which wipes the picture, followed by DrawChannels. Both kinds of curve are placed by MapToGrid,
 * and all drawing is skipped while there is no image.
 */
#include "curve_surface.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

constexpr int kGridCells = 10;
constexpr int kLabelLeft = 20;

// Text needs the font database, which exists only under a QGuiApplication; without one the
// lines are still drawn (callers that only decode replies may run under a core application).
bool CanDrawText() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Plain one-pixel lines with exact colours, so the picture matches the memory bitmap's.
void PreparePainter(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);
}

// Cosmetic keeps the line width independent of the painter's transformation.
QPen SolidPen(QRgb colour) {
    QPen pen(QColor::fromRgb(colour), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

QPen DottedPen(QRgb colour) {
    QPen pen(QColor::fromRgb(colour), 1, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

// value * length / scaleEnd, truncating; the divisor is 0 only for a failed span, where every
// value below the (empty) scale stays at the origin instead of faulting.
int ScaleOffset(int value, int scaleEnd, int length) {
    // Tested first, so that 0 stays at the origin even when the scale is empty.
    if (value == 0) {
        return 0;
    }
    if (value >= scaleEnd) {
        return length;
    }
    if (scaleEnd == 0) {
        return 0;
    }
    // The product is formed in 64 bits because value * length can exceed an int. 333 on a scale of
    // 500 over 400 pixels gives 266.4, cut to 266.
    return static_cast<int>(static_cast<int64_t>(value) * length / scaleEnd);
}

void DrawLabel(QPainter& painter, const CurveSurface::GridLabel& label) {
    painter.setPen(QColor::fromRgb(label.colour));
    // drawText places the baseline; the label's point is the text's top-left corner.
    const QPoint baseline = label.topLeft + QPoint(0, painter.fontMetrics().ascent());
    painter.drawText(baseline, label.text);
}

}  // namespace

// Sets the scale back to 500 C and a span of 100, but leaves the queues and the plot buffer as
// they are.
void CurveSurface::InitCurve(int width, int height, qreal pixelRatio) {
    channelColor_ = {qRgb(230, 0, 0), qRgb(0, 230, 0), qRgb(255, 255, 0)};
    width_ = width;
    height_ = height;
    image_ = QImage();
    // The old image is already dropped here, so an empty client area leaves no surface and later
    // drawing calls skip themselves.
    if (width <= 0 || height <= 0) {
        return;
    }
    // Ratios below 1 count as 1. A width of 300 at 1.5 gives an image 450 pixels wide.
    const qreal ratio = pixelRatio > 1.0 ? pixelRatio : 1.0;
    image_ = QImage(qRound(width * ratio), qRound(height * ratio), QImage::Format_RGB32);
    if (image_.isNull()) {
        return;
    }
    // Has to precede DrawGrid: from here on a painter on the image works in logical pixels.
    image_.setDevicePixelRatio(ratio);
    cellWidth_ = 40;
    cellHeight_ = 40;
    gridLeft_ = 50;
    gridTop_ = 30;
    unitText_ = QStringLiteral(" C");
    tempMax_ = 500;
    timeSpan_ = 100;
    DrawGrid();
}

void CurveSurface::ReleaseQueues() {
    for (auto& queue : channelQueues) {
        queue.Release();
    }
}

// Discards all samples. Unit and span are stored before any storage is requested, so they stay
// changed even when the call fails.
int CurveSurface::SetScale(int unit, int span) {
    if (unit == 1) {
        unitText_ = QStringLiteral(" F");
        tempMax_ = 1000;
    } else {
        unitText_ = QStringLiteral(" C");
        tempMax_ = 500;
    }
    timeSpan_ = span;

    ReleaseQueues();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<int>().swap(plotBuffer_);

    // A negative span has no buffer size; it fails like a buffer that cannot be had.
    if (span < 0) {
        return -2;
    }
    try {
        // One entry for each time from 0 to span, so 100 gives 101. The cast comes before the + 1,
        // so the largest int does not overflow.
        plotBuffer_.assign(static_cast<std::size_t>(span) + 1, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    } catch (const std::length_error&) {
        return -2;
    }
    if (span == 0) {
        ReleaseQueues();
        return -2;
    }
    for (auto& queue : channelQueues) {
        // One queue failing releases all of them, so the channels are never left partly set up.
        if (queue.Init(static_cast<uint32_t>(span) + 1) < 0) {
            ReleaseQueues();
            return -1;
        }
    }
    return 0;
}

void CurveSurface::ClearSamples() {
    for (auto& queue : channelQueues) {
        queue.Clear();
    }
}

std::vector<CurveSurface::GridLabel> CurveSurface::LegendLabels() const {
    const int y = height_ - 18;
    return {
        {QPoint(20, y), QStringLiteral("Ch1"), channelColor_[0]},
        {QPoint(80, y), QStringLiteral("Ch2"), channelColor_[1]},
        {QPoint(140, y), QStringLiteral("Ch3"), channelColor_[2]},
        {QPoint(width_ / 2, y), QStringLiteral("Tempe curve"), kTitleColour},
    };
}

std::vector<CurveSurface::GridLabel> CurveSurface::AxisLabels(int i) const {
    std::vector<GridLabel> labels;
    const int tempStep = tempMax_ / kGridCells;
    const int timeStep = timeSpan_ / kGridCells;
    const int y = gridTop_ + i * cellHeight_;
    const int x = gridLeft_ + i * cellWidth_;
    if (i < kGridCells) {
        QString text = QString::number(tempMax_ - i * tempStep);
        if (i == 0) {
            text += unitText_;
        }
        labels.push_back({QPoint(kLabelLeft, y - 10), text, kLabelColour});
    }
    labels.push_back(
        {QPoint(x - 10, gridBottom() + 5), QString::number(i * timeStep), kLabelColour});
    if (i == kGridCells) {
        labels.push_back(
            {QPoint(width_ - 50, gridBottom() + 5), QStringLiteral(" Sec"), kLabelColour});
    }
    return labels;
}

// Built from the same helpers that DrawGrid paints from, so the two agree; the texts are returned
// even where no text can be drawn.
std::vector<CurveSurface::GridLabel> CurveSurface::GridLabels() const {
    std::vector<GridLabel> labels = LegendLabels();
    for (int i = 0; i <= kGridCells; ++i) {
        const auto axis = AxisLabels(i);
        labels.insert(labels.end(), axis.begin(), axis.end());
    }
    return labels;
}

// Fills the whole surface first, which erases any curves; they have to be drawn again afterwards.
void CurveSurface::DrawGrid() {
    if (!hasSurface()) {
        return;
    }
    QPainter painter(&image_);
    PreparePainter(painter);
    painter.fillRect(0, 0, width_, height_, QColor::fromRgb(kBackground));
    const bool withText = CanDrawText();
    if (withText) {
        // The default font, but with whole pixels only: label colours stay exact.
        QFont font = painter.font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        for (const auto& label : LegendLabels()) {
            DrawLabel(painter, label);
        }
    }

    const QPen gridPen = DottedPen(kGridColour);
    const int gridRight = gridLeft_ + gridWidth();
    for (int i = 0; i <= kGridCells; ++i) {
        const int y = gridTop_ + i * cellHeight_;
        const int x = gridLeft_ + i * cellWidth_;
        // The time axis runs on to the right edge, the temperature axis up to the top edge.
        const int lineRight = i == kGridCells ? width_ : gridRight;
        const int lineTop = i == 0 ? 0 : gridTop_;
        const auto labels = AxisLabels(i);

        painter.setPen(gridPen);
        painter.drawLine(gridLeft_, y, lineRight, y);
        if (withText && i < kGridCells) {
            DrawLabel(painter, labels.front());
        }
        // Set again because DrawLabel changes the painter's pen to the label colour.
        painter.setPen(gridPen);
        painter.drawLine(x, lineTop, x, gridBottom());
        if (withText) {
            // Skips the temperature label drawn above. The last line has none, so all of its
            // labels are drawn here.
            const auto timeLabels = i < kGridCells ? labels.begin() + 1 : labels.begin();
            for (auto it = timeLabels; it != labels.end(); ++it) {
                DrawLabel(painter, *it);
            }
        }
    }
}

// Image y grows downwards, so the temperature is subtracted from the bottom edge. With the default
// scale, time 50 and 250 degrees become x = 50 + 200 = 250 and y = 30 + 400 - 200 = 230. Values
// beyond the scale end on the grid's far edge.
void CurveSurface::MapToGrid(int& time, int& temp) const {
    const int x = ScaleOffset(time, timeSpan_, gridWidth());
    const int y = ScaleOffset(temp, tempMax_, gridHeight());
    time = gridLeft_ + x;
    temp = gridTop_ + gridHeight() - y;
}

QPoint CurveSurface::GridPoint(int time, int temp) const {
    MapToGrid(time, temp);
    return {time, temp};
}

// Paints over what is there, and leaves both clearing the surface and notifying the control to the
// caller.
void CurveSurface::DrawChannels() {
    if (!hasSurface()) {
        return;
    }
    QPainter painter(&image_);
    PreparePainter(painter);
    for (std::size_t c = 0; c < channelQueues.size(); ++c) {
        const auto& queue = channelQueues[c];
        // Bit c of the mask switches channel c on: a mask of 5 draws channels 0 and 2.
        if ((channelMask & (1u << c)) == 0 || queue.Capacity() == 0 || queue.IsEmpty()) {
            continue;
        }
        // Bounded by the buffer as well, since the queues are public and may be set up from
        // outside with another size.
        const uint32_t n = std::min<std::size_t>(queue.Count(), plotBuffer_.size());
        for (uint32_t k = 0; k < n; ++k) {
            plotBuffer_[k] = static_cast<int>(queue.At(k));
        }
        QPolygon line;
        line.reserve(static_cast<int>(n) + 1);
        for (uint32_t k = 0; k < n; ++k) {
            // A sample's position in the queue is its time, so the samples are taken as one time
            // unit apart.
            line << GridPoint(static_cast<int>(k), plotBuffer_[k]);
        }
        // A full channel holds its last value on to the right edge of the grid.
        if (n > 0 && static_cast<int64_t>(n) == timeSpan_) {
            line << GridPoint(timeSpan_, plotBuffer_[n - 1]);
        }
        if (line.size() < 2) {
            continue;
        }
        painter.setPen(SolidPen(channelColor_[c]));
        painter.drawPolyline(line);
    }
}

// The counter and the invalidate handler run on every call, even when there was nothing to draw.
void CurveSurface::DrawSeries(QRgb colour, const int* times, const int* temps, unsigned count,
                              int redrawGrid) {
    // Clears earlier series; pass 0 to lay several over each other. This must finish before the
    // painter below is made, because an image takes one active painter at a time.
    if (redrawGrid != 0) {
        DrawGrid();
    }
    // A line needs two points, so a single sample draws nothing.
    if (hasSurface() && count > 1 && times != nullptr && temps != nullptr) {
        QPolygon line;
        line.reserve(static_cast<int>(std::min<unsigned>(count, INT32_MAX)));
        for (unsigned k = 0; k < count; ++k) {
            line << GridPoint(times[k], temps[k]);
        }
        QPainter painter(&image_);
        PreparePainter(painter);
        painter.setPen(SolidPen(colour));
        painter.drawPolyline(line);
    }
    ++seriesDrawCount_;
    if (invalidate_) {
        invalidate_();
    }
}
