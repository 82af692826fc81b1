#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <vector>

#include "queue_data.h"

// The temperature curve's memory surface and everything drawn into it. Knows nothing of
// widgets: the curve control only copies image() on paint, and tests read its pixels.
class CurveSurface {
public:
    // Creates the surface for a client area of width x height (no surface when either is 0)
    // and draws the empty grid, as the control's InitCurve does.
    void InitCurve(int width, int height);

    // unit 1 = Fahrenheit, anything else Celsius; span = new timeSpan. 0 on success,
    // -2 when span is 0 (or the plot buffer fails), -1 when a queue's storage fails.
    int SetScale(int unit, int span);
    void ClearSamples();
    void DrawGrid();
    void DrawChannels();
    void DrawSeries(QRgb colour, const int* times, const int* temps, unsigned count, int redrawGrid);
    // (time, temperature) to pixel, in place.
    void MapToGrid(int& time, int& temp) const;

    const QImage& image() const { return image_; }
    bool hasSurface() const { return !image_.isNull(); }

    // Reached directly by the console, as the design has it.
    std::array<QueueData<unsigned int>, 3> channelQueues;
    unsigned int channelMask = 0;

    int timeSpan() const { return timeSpan_; }
    int tempMax() const { return tempMax_; }
    const QString& unitText() const { return unitText_; }
    int seriesDrawCount() const { return seriesDrawCount_; }  // how often DrawSeries ran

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
};
