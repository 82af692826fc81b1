/*
 * Draws a run's curve as an image and lays out the one-page PDF report around it. The record
 * supplies the header, the planned points and the samples, while the verdict is taken as given and
 * only put into words. WriteRunReport works down the page with a running y position, so the order
 * of its drawing calls is the order on paper. It calls RunCurveImage for the picture, and both use
 * the same colour constants so that the legend matches the lines.
 */
#include "run_report.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

#include "curve_surface.h"
#include "planned_curve.h"
#include "profile_series.h"

namespace {

// The curve's own geometry: a 400 x 400 grid at (50, 30) with its time labels under it and
// room on the right for " Sec".
constexpr int kCurveWidth = 520;
constexpr int kCurveHeight = 470;
// The curve's channel legend sits at its bottom; the report has its own legend instead.
constexpr int kCurveShownHeight = kCurveHeight - 20;
constexpr int kResolution = 300;  // dots per inch of the report's coordinates

// Converting to a fixed offset makes the ISO text carry that offset, for example
// 2026-03-05T08:07:09+01:00; a plain local time would be printed without it. An invalid time, such
// as the end of a run still going, becomes "-".
QString Time(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate)
                       : QStringLiteral("-");
}

// Both vectors must have the same length, since only the size of times is passed on. They are
// taken by value, so the drawing call gets writable data and the caller's vectors stay as they
// were.
void Series(CurveSurface& curve, QRgb colour, std::vector<int> times, std::vector<int> temps,
            int redrawGrid) {
    curve.DrawSeries(colour, times.data(), temps.data(), static_cast<unsigned>(times.size()),
                     redrawGrid);
}

std::vector<QString> Figures(const RunRecord& r, const RunVerdict& v) {
    const QString unit = UnitLetter(r.station.unit);
    std::vector<QString> lines;
    lines.push_back(QStringLiteral("Tolerance: +-%1 %2").arg(r.judging.tolerance).arg(unit));
    // The sign is always printed, as in "+3.5" or "-3.5", so the reader sees whether the run was
    // too hot or too cold. Without a judged sample the line shows "-" instead of a misleading
    // zero.
    lines.push_back(v.maxDeviation ? QStringLiteral("Largest deviation: %1 %2 at %3 s")
                                         .arg(QString::asprintf("%+.1f", *v.maxDeviation))
                                         .arg(unit)
                                         .arg(v.maxDeviationAt)
                                   : QStringLiteral("Largest deviation: -"));
    lines.push_back(QStringLiteral("Time outside the tolerance: %1 s").arg(v.outsideSeconds));
    lines.push_back(v.peak
                        ? QStringLiteral("Peak: %1 %2 at %3 s").arg(*v.peak).arg(unit).arg(v.peakAt)
                        : QStringLiteral("Peak: -"));
    // This line appears only when a limit was set and the verdict holds a time for it, so both
    // optionals are set before they are read.
    if (r.judging.threshold && v.aboveThresholdSeconds) {
        lines.push_back(QStringLiteral("Time above %1 %2: %3 s")
                            .arg(*r.judging.threshold)
                            .arg(unit)
                            .arg(*v.aboveThresholdSeconds));
    }
    lines.push_back(QStringLiteral("Samples: %1").arg(r.samples.size()));
    return lines;
}

}  // namespace

QImage RunCurveImage(const RunRecord& record) {
    const PlannedCurve planned(record.points);
    int span = planned.TotalTime();
    // The time axis covers whichever is longer, plan or trace: a 300 s profile with a last sample
    // at 312 s gets a span of 312.
    for (const RunSample& s : record.samples) {
        span = std::max(span, s.time);
    }
    CurveSurface curve;
    curve.InitCurve(kCurveWidth, kCurveHeight);
    // The minimum of 1 keeps the time scale above zero for a record with neither points nor
    // samples.
    curve.SetScale(record.station.unit, std::max(span, 1));
    curve.DrawGrid();

    const ProfileSeries& p = planned.Series();
    // The first entry of the series is left out of the band, so there must be at least two; this
    // also keeps begin() + 1 valid.
    if (p.times.size() > 1) {
        // The band from the first point on: the ramp from cold is judged by its peak only.
        const std::vector<int> bandTimes(p.times.begin() + 1, p.times.end());
        std::vector<int> upper(p.temps.begin() + 1, p.temps.end());
        std::vector<int> lower = upper;
        for (size_t k = 0; k < upper.size(); ++k) {
            upper[k] += record.judging.tolerance;
            // The lower edge stops at 0: a planned 5 with a tolerance of 10 gives a band from 0 to
            // 15, not from -5.
            lower[k] = std::max(lower[k] - record.judging.tolerance, 0);
        }
        // The band goes first, then the plan, and the actual trace last.
        Series(curve, kToleranceColour, bandTimes, upper, 0);
        Series(curve, kToleranceColour, bandTimes, lower, 0);
        Series(curve, kProfileColour, p.times, p.temps, 0);
    }
    std::vector<int> times;
    std::vector<int> temps;
    for (const RunSample& s : record.samples) {
        times.push_back(s.time);
        temps.push_back(s.temp);
    }
    Series(curve, kRunColour, times, temps, 0);
    // Cuts the bottom 20 rows with the channel legend, which leaves an image of 520 x 450.
    return curve.image().copy(0, 0, kCurveWidth, kCurveShownHeight);
}

bool WriteRunReport(const RunRecord& r, const RunVerdict& v, const QString& path, QString* error) {
    {
        // The writer and the painter live in this inner block so that both are gone before the
        // file is checked on disk below.
        QPdfWriter pdf(path);
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setTitle(QStringLiteral("Profile run %1").arg(r.profileNumber));
        pdf.setCreator(QStringLiteral("ZR_Tool"));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        const int width = painter.viewport().width();
        // 300 / 5 gives 60 units, which is a fifth of an inch.
        const int line = kResolution / 5;  // a text line, about 5 mm
        int y = line;
        // y is the middle of the line being written: the rectangle reaches one line above and one
        // below it, and the text is centred in that. Afterwards y moves down with the font size:
        // 60 + 20 = 80 units for 10 points, 96 + 20 = 116 for 16 points.
        const auto text = [&](const QString& s, int pointSize, bool bold = false) {
            QFont font = painter.font();
            font.setPointSize(pointSize);
            font.setBold(bold);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, y - line, width, line * 2), Qt::AlignLeft | Qt::AlignVCenter,
                             s);
            y += line * pointSize / 10 + line / 3;
        };

        const QString unit = UnitLetter(r.station.unit);
        text(QStringLiteral("Profile run record"), 16, true);
        text(QStringLiteral("Station %1, address %2, %3; serial %4, version %5; unit %6")
                 .arg(r.station.model)
                 .arg(r.station.address)
                 .arg(r.station.interfaceName.isEmpty() ? QStringLiteral("-")
                                                        : r.station.interfaceName)
                 .arg(r.station.serial.isEmpty() ? QStringLiteral("-") : r.station.serial)
                 .arg(r.station.version.isEmpty() ? QStringLiteral("-") : r.station.version)
                 .arg(unit),
             10);
        QStringList points;
        for (const ProfilePoint& p : r.points) {
            points << QStringLiteral("%1 s to %2 %3 at %4%")
                          .arg(p.time)
                          .arg(p.temperature)
                          .arg(unit)
                          .arg(p.air);
        }
        text(QStringLiteral("Profile %1: %2")
                 .arg(r.profileNumber)
                 .arg(points.join(QStringLiteral("; "))),
             10);
        text(QStringLiteral("Started %1, ended %2: %3")
                 .arg(Time(r.started), Time(r.ended), RunEndText(r.end)),
             10);
        if (!r.note.isEmpty()) {
            text(QStringLiteral("Note: %1").arg(r.note), 10);
        }

        // The curve, scaled to the page width in whole pixels so its colours stay exact.
        const QImage curve = RunCurveImage(r);
        // The A4 page less its margins is 180 mm wide, about 2125 units at 300 dpi. 2125 / 520
        // gives a scale of 4 and a curve of 2080 x 1800 units. The minimum of 1 prevents an empty
        // target on a narrower page.
        const int scale = std::max(1, width / curve.width());
        const QRect target(0, y, curve.width() * scale, curve.height() * scale);
        painter.drawImage(target, curve);
        y = target.bottom() + line;

        // Legend of the curve.
        int x = 0;
        // Each entry takes a third of the page width: a colour bar centred on y, then its name.
        const std::pair<QRgb, QString> legend[] = {
            {kProfileColour, QStringLiteral("planned")},
            {kRunColour, QStringLiteral("actual")},
            {kToleranceColour,
             QStringLiteral("tolerance +-%1 %2").arg(r.judging.tolerance).arg(unit)}};
        for (const auto& [colour, name] : legend) {
            painter.fillRect(QRect(x, y - line / 4, line, line / 2), QColor::fromRgb(colour));
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + line + line / 4, y - line, width / 3, line * 2),
                             Qt::AlignLeft | Qt::AlignVCenter, name);
            x += width / 3;
        }
        y += line * 2;

        text(v.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), 16, true);
        text(v.reason, 10);
        for (const QString& figure : Figures(r, v)) {
            text(figure, 10);
        }
        // Ending the painter completes the document, so a failure here still counts as a failed
        // report.
        if (!painter.end()) {
            *error = QStringLiteral("cannot finish %1").arg(path);
            return false;
        }
    }
    // Last check on the result itself: a missing or empty file is an error even if the painter
    // reported none.
    if (!QFile::exists(path) || QFile(path).size() == 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}
