/*
 * Paints the shown range of a RecordingView into a QImage: grid and labels first, then the frame,
 * the curves and last the cursor line. Nothing is kept between calls; range, channel flags and
 * samples are read from the view each time. PlotArea is the one source of the layout, used by Draw
 * to place samples and by TimeAtX to turn a position back into a time, so a change there moves
 * both together.
 */
#include "recording_plot.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include "run_chart.h"

#include <algorithm>
#include <array>

namespace {
// Margins in logical pixels. The left one holds the value labels and the turned axis title; the
// bottom one holds two text rows, the time labels from 4 and "local time" from 20 to 36 below the
// plot.
constexpr int kLeft = 56, kRight = 16, kTop = 12, kBottom = 40;

QString TimeLabel(qint64 ms, qint64 span) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    return t.toString(span > 24LL * 3600 * 1000 ? QStringLiteral("MM-dd HH:mm")
                                                : QStringLiteral("HH:mm:ss"));
}
}  // namespace

// Colours repeat after the fourth channel, so channel 4 looks like channel 0; a negative number
// gets the first colour.
QRgb RecordingPlot::ChannelColour(int channel) {
    static constexpr std::array<QRgb, 4> colours{qRgb(200, 30, 30), qRgb(20, 110, 200),
                                                 qRgb(20, 150, 60), qRgb(150, 90, 0)};
    return colours[size_t(std::max(0, channel)) % colours.size()];
}

// Never narrower or lower than one pixel, which keeps the division by the width in TimeAtX valid
// for tiny windows.
QRect RecordingPlot::PlotArea(const QSize& size) {
    return QRect(kLeft, kTop, std::max(1, size.width() - kLeft - kRight),
                 std::max(1, size.height() - kTop - kBottom));
}

// For a width of 472 the area is 400 wide and starts at 56, so x = 156 is a share of 0.25 and,
// with 60000 ms shown, gives the start plus 15000.
qint64 RecordingPlot::TimeAtX(const RecordingView& view, const QSize& size, double x) {
    const QRect area = PlotArea(size);
    const double share = std::clamp((x - area.left()) / double(area.width()), 0.0, 1.0);
    return view.range().startMs + qint64(share * double(view.range().span()));
}

QImage RecordingPlot::Draw(const RecordingView& view, const QSize& size, qreal dpr,
                           std::optional<qint64> cursorMs) {
    const qreal ratio = dpr > 0 ? dpr : 1.0;
    // The image is allocated in device pixels, and the ratio set on it lets all drawing below use
    // logical ones: 400 logical pixels at ratio 2 are 800 real ones.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackground);
    // Must come before the QPainter, which cannot paint on an image without pixels.
    if (size.isEmpty()) {
        return image;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = PlotArea(size);
    const TimeRange& range = view.range();
    const auto values = view.ValueRange();
    // 0 to 100 stands in when no shown channel has a sample in range. Otherwise ValueRange's
    // margin of at least 5 on each side keeps high above low for values of ordinary size, and yOf
    // divides by that difference.
    const double low = values ? values->first : 0, high = values ? values->second : 100;
    auto xOf = [&](qint64 t) {
        return area.left() + double(t - range.startMs) / double(range.span()) * area.width();
    };
    auto yOf = [&](double v) { return area.bottom() - (v - low) / (high - low) * area.height(); };

    p.setPen(QPen(QColor(225, 225, 225), 1));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    const QColor text(60, 60, 60);
    const ChartTicks valueTicks = NiceTicks(low, high, 6);
    for (int i = 0; i < valueTicks.count; ++i) {
        const double v = valueTicks.first + valueTicks.step * i;
        if (v < low || v > high) {
            continue;  // the scale's round ends may lie outside the fitted range
        }
        const double y = yOf(v);
        p.setPen(QPen(QColor(225, 225, 225), 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    }
    // Labels are 100 pixels wide, so asking for about one per 110 pixels keeps neighbours apart.
    for (qint64 t : TimeTicks(range, std::max(2, area.width() / 110))) {
        const double x = xOf(t);
        p.setPen(QPen(QColor(225, 225, 225), 1));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(text);
        p.drawText(QRectF(x - 50, area.bottom() + 4, 100, 14), Qt::AlignHCenter | Qt::AlignTop,
                   TimeLabel(t, range.span()));
    }
    p.setPen(text);
    const Recording* rec = view.recording();
    const QString unit =
        rec && !rec->unit.isEmpty() ? QStringLiteral(" (°") + rec->unit + ')' : QString();
    p.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 16), Qt::AlignHCenter,
               QStringLiteral("local time"));
    // The title is drawn in a coordinate system moved and turned by 90 degrees; without the
    // matching restore everything after it would be turned as well.
    p.save();
    p.translate(12, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-80, -8, 160, 16), Qt::AlignCenter, QStringLiteral("temperature") + unit);
    p.restore();
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawRect(area);

    if (rec) {
        // The curves run past both edges of the range, so they are clipped to keep them off the
        // labels.
        p.setClipRect(area);
        const auto& times = rec->timesMs;
        const auto first = std::lower_bound(times.begin(), times.end(), range.startMs);
        const auto last = std::upper_bound(first, times.end(), range.endMs);
        // One sample beyond each edge, so the curve reaches the frame.
        const size_t from = size_t(std::max<ptrdiff_t>(0, first - times.begin() - 1));
        // to is exclusive. With samples at 0, 1000 .. 9000 and a range of 2500 to 6000, first is
        // index 3 and last is 7, so from is 2 and to is 8: samples 2 to 7 are joined.
        const size_t to = std::min(times.size(), size_t(last - times.begin()) + 1);
        for (size_t c = 0; c < rec->channels.size(); ++c) {
            if (!view.IsShown(int(c))) {
                continue;
            }
            const auto& v = rec->channels[c].values;
            QPainterPath path;
            // A series shorter than the time axis simply ends early.
            for (size_t i = from; i < to && i < v.size(); ++i) {
                const QPointF point(xOf(times[i]), yOf(v[i]));
                i == from ? path.moveTo(point) : path.lineTo(point);
            }
            p.setPen(QPen(QColor(ChannelColour(int(c))), 1.5));
            p.drawPath(path);
        }
        p.setClipping(false);
    }
    // A cursor outside the range is skipped, since clipping is off by now and the line would land
    // in the margins.
    if (cursorMs && *cursorMs >= range.startMs && *cursorMs <= range.endMs) {
        p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
        p.drawLine(QPointF(xOf(*cursorMs), area.top()), QPointF(xOf(*cursorMs), area.bottom()));
    }
    return image;
}
