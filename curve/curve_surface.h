#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "queue_data.h"

// The temperature curve's memory surface and everything drawn into it. Knows nothing of
// widgets: the curve control only copies image() on paint, and tests read its pixels.
class CurveSurface {
  public:
    // A text the grid draws, with the top-left corner of the text at topLeft.
    struct GridLabel {
        QPoint topLeft;
        QString text;
        QRgb colour;
    };

    static constexpr QRgb kBackground = qRgb(0, 0, 0);
    static constexpr QRgb kGridColour = qRgb(100, 50, 0);
    static constexpr QRgb kLabelColour = qRgb(255, 255, 255);
    static constexpr QRgb kTitleColour = qRgb(100, 100, 0);

    // Creates the surface for a client area of width x height (no surface when either is 0)
    // and draws the empty grid, as the control's InitCurve does. With a pixel ratio above 1 the
    // image has that many pixels per logical one, and everything is still drawn and placed in
    // logical pixels: the same geometry, sharper text and lines.
    void InitCurve(int width, int height, qreal pixelRatio = 1.0);

    // unit 1 = Fahrenheit, anything else Celsius; span = new timeSpan. 0 on success,
    // -2 when span is 0 (or the plot buffer fails), -1 when a queue's storage fails.
    int SetScale(int unit, int span);
    void ClearSamples();
    void DrawGrid();
    void DrawChannels();
    void DrawSeries(QRgb colour, const int* times, const int* temps, unsigned count,
                    int redrawGrid);
    // (time, temperature) to pixel, in place.
    void MapToGrid(int& time, int& temp) const;

    // The texts DrawGrid puts on the surface for the current scale and size.
    std::vector<GridLabel> GridLabels() const;

    const QImage& image() const { return image_; }
    bool hasSurface() const { return !image_.isNull(); }

    // Called by DrawSeries, which is the one drawing operation that invalidates the control.
    void setInvalidateHandler(std::function<void()> handler) { invalidate_ = std::move(handler); }

    // Reached directly by the console, as the design has it.
    std::array<QueueData<unsigned int>, 3> channelQueues;
    unsigned int channelMask = 0;

    int timeSpan() const { return timeSpan_; }
    int tempMax() const { return tempMax_; }
    const QString& unitText() const { return unitText_; }
    int seriesDrawCount() const { return seriesDrawCount_; }  // how often DrawSeries ran
    int width() const { return width_; }
    int height() const { return height_; }
    int gridLeft() const { return gridLeft_; }
    int gridTop() const { return gridTop_; }
    int gridWidth() const { return 10 * cellWidth_; }
    int gridHeight() const { return 10 * cellHeight_; }
    int gridBottom() const { return gridTop_ + gridHeight(); }
    QRgb channelColor(int channel) const { return channelColor_.at(channel); }

  private:
    QImage image_;
    int width_ = 0;
    int height_ = 0;
    int cellWidth_ = 40;
    int cellHeight_ = 40;
    int gridLeft_ = 50;
    int gridTop_ = 30;
    QString unitText_ = QStringLiteral(" C");
    int tempMax_ = 500;
    int timeSpan_ = 100;
    std::vector<int> plotBuffer_;
    std::array<QRgb, 3> channelColor_{qRgb(230, 0, 0), qRgb(0, 230, 0), qRgb(255, 255, 0)};
    int seriesDrawCount_ = 0;
    std::function<void()> invalidate_;

    void ReleaseQueues();
    std::vector<GridLabel> LegendLabels() const;
    // Labels of grid line i: its temperature (none on the time axis), its time, " Sec" last.
    std::vector<GridLabel> AxisLabels(int i) const;
    QPoint GridPoint(int time, int temp) const;
};
