#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

#include "run_record.h"

class QPainter;

// Colours of the printed chart, for a light page.
inline constexpr QRgb kChartPlannedColour = qRgb(210, 0, 0);
inline constexpr QRgb kChartActualColour = qRgb(0, 140, 0);
inline constexpr QRgb kChartBandColour = qRgb(215, 215, 215);

// Values at whole multiples of a step of 1, 2 or 5 times a power of ten that take in
// [low, high]: the finest such step with at most `maxSteps` steps.
struct ChartTicks {
    double first = 0;
    double step = 1;
    int count = 0;  // tick values: first, first + step, ... (count of them)
    double last() const { return first + step * (count - 1); }
};
ChartTicks NiceTicks(double low, double high, int maxSteps);

// The temperature scale a run is drawn on: planned, band and actual all inside, with room.
ChartTicks TemperatureTicks(const RunRecord& record);
// The time scale: the profile's length or the last sample, whichever is later.
ChartTicks TimeTicks(const RunRecord& record);

// Draws the run into `area` of a light page: grid at the tick values, axis titles with units,
// the tolerance band where the air is compared with the plan, the planned line, the actual
// trace and a legend (planned, actual, band) under the axis. Sizes follow the painter's font.
void DrawRunChart(QPainter& painter, const QRect& area, const RunRecord& record);
