/*
 * Paints a run as a chart of temperature over time. The ticks of both axes are settled first,
 * because Scale maps seconds and degrees to painter positions from the first and last tick.
 * DrawRunChart then works from back to front: white ground, tolerance band, grid and labels, the
 * planned and actual lines clipped to the plot, and the legend. PlannedCurve tells both the
 * temperature scale and the band which stretches carry a tolerance, so the two stay in step.
 */
#include "run_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

#include "planned_curve.h"

namespace {

constexpr int kTemperatureSteps = 12;
constexpr int kTimeSteps = 12;

// One decimal is enough here: the time axis spans at least 1 s in at most 12 steps, which makes
// 0.1 its finest step.
QString TickText(double value, double step) {
    return step < 1 ? QString::number(value, 'f', 1) : QString::number(std::lround(value));
}

// Maps run seconds and degrees onto the plot.
class Scale {
  public:
    Scale(const QRectF& plot, const ChartTicks& time, const ChartTicks& temp)
        : plot_(plot), time_(time), temp_(temp) {}
    // Divides by the tick span, so the ticks must hold at least two values; NiceTicks sees to
    // that.
    double X(double seconds) const {
        return plot_.left() +
               (seconds - time_.first) / (time_.last() - time_.first) * plot_.width();
    }
    // Painter y grows downwards, hence the subtraction from the bottom. With ticks from 0 to 300
    // on a plot 300 high whose bottom is at 320, 100 degrees lands at 220.
    double Y(double degrees) const {
        return plot_.bottom() -
               (degrees - temp_.first) / (temp_.last() - temp_.first) * plot_.height();
    }
    QPointF At(double seconds, double degrees) const { return {X(seconds), Y(degrees)}; }

  private:
    QRectF plot_;
    ChartTicks time_;
    ChartTicks temp_;
};

void DrawBand(QPainter& p, const Scale& s, const PlannedCurve& planned, int tolerance) {
    const auto& t = planned.Series().times;
    const auto& v = planned.Series().temps;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kChartBandColour));
    for (size_t k = 1; k < t.size(); ++k) {
        if (planned.StretchAt(static_cast<int>(k)) != PlannedCurve::Stretch::Follow) {
            continue;
        }
        // Upper edge from left to right, then lower edge from right to left, so that the outline
        // does not cross itself.
        const QPolygonF band{{s.At(t[k - 1], v[k - 1] + tolerance), s.At(t[k], v[k] + tolerance),
                              s.At(t[k], v[k] - tolerance), s.At(t[k - 1], v[k - 1] - tolerance)}};
        p.drawPolygon(band);
    }
    // Without this the frame drawn later with drawRect would be filled with the band colour.
    p.setBrush(Qt::NoBrush);
}

void DrawLine(QPainter& p, const std::vector<QPointF>& points, QRgb colour, double width) {
    if (points.size() < 2) {
        return;
    }
    QPen pen(QColor::fromRgb(colour), width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawPolyline(points.data(), static_cast<int>(points.size()));
}

}  // namespace

ChartTicks NiceTicks(double low, double high, int maxSteps) {
    // Equal or reversed bounds become a span of 1, as log10 below needs a positive number.
    if (!(high > low)) {
        high = low + 1;
    }
    maxSteps = std::max(maxSteps, 1);
    const double rough = (high - low) / maxSteps;
    ChartTicks ticks;
    // Tries 1, 2, 5, 10, ... from a decade below the rough step upwards and takes the first that
    // fits. For 0 to 95 with 12 steps the rough step is 7.9, so the search starts at 0.1; 5 needs
    // 19 steps, 10 needs 10 and wins with 11 ticks from 0 to 100.
    for (int i = 0;; ++i) {
        const int exponent = static_cast<int>(std::floor(std::log10(rough))) - 1 + i / 3;
        const double step =
            std::array<double, 3>{1, 2, 5}[static_cast<size_t>(i % 3)] * std::pow(10.0, exponent);
        // The small slack keeps a bound that already is a multiple from moving out a step through
        // rounding: 0.3 / 0.1 comes out just below 3 and would floor to 2.
        const double first = std::floor(low / step + 1e-9) * step;
        const double end = std::ceil(high / step - 1e-9) * step;
        const int steps = static_cast<int>(std::lround((end - first) / step));
        if (steps <= maxSteps) {
            ticks.first = first;
            ticks.step = step;
            // One tick more than steps, and never fewer than two.
            ticks.count = std::max(steps, 1) + 1;
            return ticks;
        }
    }
}

ChartTicks TemperatureTicks(const RunRecord& record) {
    const PlannedCurve planned(record.points);
    const int tolerance = record.judging.tolerance;
    std::vector<double> values;
    const auto& t = planned.Series().temps;
    for (size_t k = 0; k < t.size(); ++k) {
        values.push_back(t[k]);
        // The band's edges count only for stretches where DrawBand paints them; elsewhere the
        // corners alone are taken in.
        if (k > 0 && planned.StretchAt(static_cast<int>(k)) == PlannedCurve::Stretch::Follow) {
            values.push_back(t[k] + tolerance);
            values.push_back(t[k - 1] + tolerance);
            values.push_back(t[k] - tolerance);
            values.push_back(t[k - 1] - tolerance);
        }
    }
    for (const RunSample& s : record.samples) {
        values.push_back(s.temp);
    }
    if (values.empty()) {
        return NiceTicks(0, 100, kTemperatureSteps);
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // Room is 5 % of the spread, at least 5 degrees, and the low end stops at 0. Values from 25 to
    // 245 get 11 degrees of room, so 14 to 256; a step of 20 would need 13 steps, so the axis runs
    // from 0 to 300 by 50.
    const double room = std::max((*high - *low) * 0.05, 5.0);
    return NiceTicks(std::max(*low - room, 0.0), *high + room, kTemperatureSteps);
}

ChartTicks TimeTicks(const RunRecord& record) {
    double span = PlannedCurve(record.points).TotalTime();
    for (const RunSample& s : record.samples) {
        span = std::max(span, s.Seconds());
    }
    return NiceTicks(0, std::max(span, 1.0), kTimeSteps);
}

void DrawRunChart(QPainter& p, const QRect& area, const RunRecord& record) {
    p.save();
    // Measured for the painter's own device, so that label sizes suit a printer's resolution as
    // well as a screen's.
    const QFontMetrics fm(p.font(), p.device());
    const int line = fm.height();
    const QString unit = UnitLetter(record.station.unit);
    const ChartTicks temp = TemperatureTicks(record);
    const ChartTicks time = TimeTicks(record);

    // Room for the tick labels and the axis titles on the left, the time ticks, the time title
    // and the legend below.
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("0000.0"));
    // Five text lines of height are set aside: half a line above the plot and four and a half
    // below, where the legend starts three lines under the axis. With a line of 20, an area 400
    // high leaves a plot of 300.
    const QRectF plot(area.left() + line * 1.5 + labelWidth, area.top() + line / 2.0,
                      area.width() - line * 1.5 - labelWidth - line, area.height() - line * 5.0);
    const Scale s(plot, time, temp);

    p.fillRect(area, Qt::white);
    const PlannedCurve planned(record.points);
    // Drawn before the grid, which would otherwise vanish under the filled band.
    DrawBand(p, s, planned, record.judging.tolerance);

    // Grid and ticks.
    p.setPen(QPen(QColor(200, 200, 200), 0));
    for (int i = 0; i < temp.count; ++i) {
        const double y = s.Y(temp.first + i * temp.step);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (int i = 0; i < time.count; ++i) {
        const double x = s.X(time.first + i * time.step);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(plot);
    for (int i = 0; i < temp.count; ++i) {
        const double value = temp.first + i * temp.step;
        const QRectF label(plot.left() - labelWidth - line / 3.0, s.Y(value) - line / 2.0,
                           labelWidth, line);
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, TickText(value, temp.step));
    }
    for (int i = 0; i < time.count; ++i) {
        const double value = time.first + i * time.step;
        const QRectF label(s.X(value) - labelWidth, plot.bottom() + line / 4.0, labelWidth * 2,
                           line);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, TickText(value, time.step));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + line * 1.25, plot.width(), line),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Run time (s)"));
    // Turned by -90 degrees, x runs up the page, so a box from minus to plus half the plot height
    // is centred on the axis. The nested save keeps the turn away from what follows.
    p.save();
    p.translate(area.left(), plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter,
               QStringLiteral("Temperature (%1%2)").arg(QChar(0xB0)).arg(unit));
    p.restore();

    // The lines, clipped to the plot.
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing);
    std::vector<QPointF> plan;
    const auto& pt = planned.Series().times;
    const auto& pv = planned.Series().temps;
    for (size_t k = 0; k < pt.size() && pt.size() > 1; ++k) {
        plan.push_back(s.At(pt[k], pv[k]));
    }
    std::vector<QPointF> actual;
    for (const RunSample& sample : record.samples) {
        actual.push_back(s.At(sample.Seconds(), sample.temp));
    }
    const double width = std::max(1.0, line / 8.0);
    // The actual trace goes on top, so it stays visible where it meets the plan.
    DrawLine(p, plan, kChartPlannedColour, width);
    DrawLine(p, actual, kChartActualColour, width);
    p.restore();

    // Legend.
    const double y = plot.bottom() + line * 3.0;
    const double swatch = line * 1.5;
    double x = plot.left();
    // Each call moves `x` past its own text, so the order of the calls is the order from left to
    // right.
    const auto entry = [&](const QString& name, QRgb colour, bool box) {
        if (box) {
            p.fillRect(QRectF(x, y + line * 0.2, swatch, line * 0.6), QColor::fromRgb(colour));
        } else {
            p.setPen(QPen(QColor::fromRgb(colour), width));
            p.drawLine(QPointF(x, y + line / 2.0), QPointF(x + swatch, y + line / 2.0));
        }
        // Back to black, because text is drawn with the current pen.
        p.setPen(QPen(Qt::black, 0));
        const QRectF text(x + swatch + line / 3.0, y, fm.horizontalAdvance(name) + line, line);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
        x = text.right() + line;
    };
    entry(QStringLiteral("planned"), kChartPlannedColour, false);
    entry(QStringLiteral("actual"), kChartActualColour, false);
    entry(QStringLiteral("tolerance band +-%1 %2").arg(record.judging.tolerance).arg(unit),
          kChartBandColour, true);
    p.restore();
}
