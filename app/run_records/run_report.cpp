/*
 * Draws a run's curve as an image and lays out the one-page PDF record of a run. The report hashes
 * the samples file first, then measures its texts, shares the height that is left between the note
 * and the chart, and only then writes from top to bottom with a running y. Measuring and writing
 * go through the same PageText methods, so their heights agree; the painter they share also
 * carries the font from one call to the next. The curve image takes a separate path, over a
 * CurveSurface fed with the plan and the samples.
 */
#include "run_report.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "curve_surface.h"
#include "planned_curve.h"
#include "profile_series.h"
#include "run_chart.h"
#include "run_files.h"

namespace {

// The curve's own geometry: a 400 x 400 grid at (50, 30) with its time labels under it and
// room on the right for " Sec".
constexpr int kCurveWidth = 520;
constexpr int kCurveHeight = 470;
// The curve's channel legend sits at its bottom; the report has its own legend instead.
constexpr int kCurveShownHeight = kCurveHeight - 20;

// Takes the vectors by value, so DrawSeries gets pointers to copies that live until it returns.
// Only the length of `times` is passed on, so `temps` must be at least as long.
void Series(CurveSurface& curve, QRgb colour, std::vector<int> times, std::vector<int> temps,
            int redrawGrid) {
    curve.DrawSeries(colour, times.data(), temps.data(), static_cast<unsigned>(times.size()),
                     redrawGrid);
}

}  // namespace

QImage RunCurveImage(const RunRecord& record) {
    const PlannedCurve planned(record.points);
    // The time axis must hold both the plan and the trace: a plan of 600 s with a last sample at
    // 640 s gives a span of 640.
    int span = planned.TotalTime();
    for (const RunSample& s : record.samples) {
        span = std::max(span, s.time);
    }
    CurveSurface curve;
    curve.InitCurve(kCurveWidth, kCurveHeight);
    // A record without points or samples could leave a span of 0; the scale gets at least 1 s.
    curve.SetScale(record.station.unit, std::max(span, 1));
    curve.DrawGrid();

    const ProfileSeries& p = planned.Series();
    if (p.times.size() > 1) {
        // The band where the air is compared with the plan: not on ramps from cold (judged by
        // their peak) nor where the heater is off (judged as cooling).
        const int tolerance = record.judging.tolerance;
        // Stretch k runs from point k - 1 to point k, so the count starts at 1.
        for (size_t k = 1; k < p.times.size(); ++k) {
            if (planned.StretchAt(static_cast<int>(k)) != PlannedCurve::Stretch::Follow) {
                continue;
            }
            // Each stretch is its own series of two points. One series for the whole band would
            // join its edges across the stretches skipped above.
            const std::vector<int> at{p.times[k - 1], p.times[k]};
            Series(curve, kToleranceColour, at,
                   {p.temps[k - 1] + tolerance, p.temps[k] + tolerance}, 0);
            // The lower edge stops at 0: a stretch from 5 to 30 degrees with a tolerance of 10
            // gets a lower edge from 0 to 20.
            Series(curve, kToleranceColour, at,
                   {std::max(p.temps[k - 1] - tolerance, 0), std::max(p.temps[k] - tolerance, 0)},
                   0);
        }
        Series(curve, kProfileColour, p.times, p.temps, 0);
    }
    std::vector<int> times;
    std::vector<int> temps;
    for (const RunSample& s : record.samples) {
        times.push_back(s.time);
        temps.push_back(s.temp);
    }
    Series(curve, kRunColour, times, temps, 0);
    return curve.image().copy(0, 0, kCurveWidth, kCurveShownHeight);
}

QString RunReportSoftware() {
    return QStringLiteral("ZR_Tool %1").arg(QStringLiteral(ZR_TOOL_VERSION));
}

// Hashes the bytes of the file as they are on disk, line ends included, so any other SHA-256 tool
// gives the same digest for the same file. On failure `hash` is left as it was.
bool SamplesFileHash(const QString& path, QString* hash, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1 for its SHA-256: %2").arg(path, file.errorString());
        return false;
    }
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(&file)) {
        *error = QStringLiteral("cannot read %1 for its SHA-256").arg(path);
        return false;
    }
    *hash = QString::fromLatin1(sha.result().toHex());
    return true;
}

namespace {

// Positions and heights on the page are in these dots: 300 are one inch, so the chart's limits of
// 900 and 1800 are 3 and 6 inches. Font sizes are in points instead; 9 points are 37.5 dots.
constexpr int kResolution = 300;  // dots per inch of the report's coordinates
constexpr int kTextPoints = 9;
constexpr int kSmallestNotePoints = 5;
// The chart gets what is left of the page, within these heights (dots).
constexpr int kChartMinHeight = 900;
constexpr int kChartMaxHeight = 1800;

// ISODate leaves the offset out for a local time. Converting to the same offset keeps the clock
// time and makes the offset show, as in 2026-03-05T08:07:09+01:00, so the time can be read in
// another zone.
QString Time(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate)
                       : QStringLiteral("-");
}

QString OrDash(const QString& s) {
    return s.isEmpty() ? QStringLiteral("-") : s;
}

QFont Font(const QFont& base, int points, bool bold = false) {
    QFont f = base;
    // No ligatures: the text of the record is searched and copied as it was written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Lines of "key: value" in two columns.
using Pairs = std::vector<std::pair<QString, QString>>;

Pairs Identity(const RunRecord& r, const QString& recordId) {
    const QString unit = UnitLetter(r.station.unit);
    return {
        {QStringLiteral("Record"), recordId},
        {QStringLiteral("Station"), QStringLiteral("%1, address %2, %3")
                                        .arg(r.station.model)
                                        .arg(r.station.address)
                                        .arg(OrDash(r.station.interfaceName))},
        {QStringLiteral("Serial"), OrDash(r.station.serial)},
        {QStringLiteral("Version"), OrDash(r.station.version)},
        {QStringLiteral("Software"), RunReportSoftware()},
        {QStringLiteral("Started"), Time(r.started)},
        {QStringLiteral("Ended"), Time(r.ended)},
        {QStringLiteral("End"), RunEndText(r.end)},
        {QStringLiteral("Judged"),
         QStringLiteral("tolerance +-%1 %2%3")
             .arg(r.judging.tolerance)
             .arg(unit)
             .arg(r.judging.threshold
                      ? QStringLiteral(", threshold %1 %2").arg(*r.judging.threshold).arg(unit)
                      : QString())},
    };
}

// A figure the verdict doesn't have shows as a dash, so its row stays in place. Only the threshold
// row comes and goes: it needs both a threshold in the record and a time in the verdict.
Pairs Figures(const RunRecord& r, const RunVerdict& v) {
    const QString unit = UnitLetter(r.station.unit);
    Pairs lines;
    lines.push_back({QStringLiteral("Largest deviation"),
                     v.maxDeviation ? QStringLiteral("%1 %2 at %3 s")
                                          .arg(QString::asprintf("%+.1f", *v.maxDeviation), unit,
                                               RunSecondsText(v.maxDeviationAt))
                                    : QStringLiteral("-")});
    lines.push_back({QStringLiteral("First outside"),
                     v.firstOutsideAt ? RunSecondsText(*v.firstOutsideAt) + QStringLiteral(" s")
                                      : QStringLiteral("-")});
    lines.push_back({QStringLiteral("Time outside"), RunSecondsText(v.outsideSeconds) + " s"});
    lines.push_back(
        {QStringLiteral("Peak"),
         v.peak ? QStringLiteral("%1 %2 at %3 s").arg(*v.peak).arg(unit, RunSecondsText(v.peakAt))
                : QStringLiteral("-")});
    if (r.judging.threshold && v.aboveThresholdSeconds) {
        lines.push_back({QStringLiteral("Time above %1 %2").arg(*r.judging.threshold).arg(unit),
                         RunSecondsText(*v.aboveThresholdSeconds) + " s"});
    }
    lines.push_back({QStringLiteral("Samples"), QString::number(r.samples.size())});
    return lines;
}

// Text on the page, wrapped at words (or anywhere in a word too long for its line).
class PageText {
  public:
    PageText(QPainter& painter, int width) : p_(painter), width_(width) {
        option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Measures in a box far higher than a page, so that the height is not limited, and rounds up
    // to whole dots. Although const, it leaves `font` set on the painter.
    int Height(const QString& text, const QFont& font, int width = -1) const {
        p_.setFont(font);
        const QRectF box(0, 0, width < 0 ? width_ : width, 1e6);
        return static_cast<int>(std::ceil(p_.boundingRect(box, text, option_).height()));
    }
    // Writes at (x, y) in `width` (the rest of the line when -1); returns the height taken.
    int Write(int x, int y, const QString& text, const QFont& font, int width = -1) {
        const int w = width < 0 ? width_ - x : width;
        // Also sets the font for drawText below; without this call the text would come out in
        // whatever font was used last.
        const int height = Height(text, font, w);
        p_.setPen(Qt::black);
        p_.drawText(QRectF(x, y, w, height), text, option_);
        return height;
    }
    // Two columns of "key: value"; returns the height. Measures only when `draw` is false.
    int Pairs2(int y, const Pairs& pairs, const QFont& font, bool draw = true) {
        // The key width is taken from the widest key of both columns, in bold, so the values line
        // up and the keys stay on one line.
        const int column = width_ / 2;
        const QFont bold = Font(font, font.pointSize(), true);
        p_.setFont(bold);
        int keyWidth = 0;
        for (const auto& pair : pairs) {
            keyWidth = std::max(keyWidth, p_.fontMetrics().horizontalAdvance(pair.first + ":  "));
        }
        // Rounded up, so an odd count leaves the last cell of the second column empty: 9 pairs
        // make 5 rows.
        const size_t rows = (pairs.size() + 1) / 2;
        int height = 0;
        for (size_t row = 0; row < rows; ++row) {
            int rowHeight = 0;
            for (size_t col = 0; col < 2; ++col) {
                // Fills down the first column, then down the second. With 9 pairs in 5 rows, row 0
                // holds pairs 0 and 5, and row 4 holds pair 4 and the missing pair 9, which is
                // skipped.
                const size_t at = row + col * rows;
                if (at >= pairs.size()) {
                    continue;
                }
                const int x = static_cast<int>(col) * column;
                // A twentieth of the column stays free, so that values on the left don't touch the
                // keys on the right.
                const int valueWidth = column - keyWidth - column / 20;
                if (draw) {
                    Write(x, y + height, pairs[at].first + ":", bold, keyWidth);
                    Write(x + keyWidth, y + height, pairs[at].second, font, valueWidth);
                }
                // Measured whether or not anything is drawn, so a measuring pass returns the
                // height the drawing pass will take. The higher value of the two sets the row.
                rowHeight = std::max(rowHeight, Height(pairs[at].second, font, valueWidth));
            }
            height += rowHeight;
        }
        return height;
    }

  private:
    QPainter& p_;
    int width_;
    QTextOption option_;
};

QString PointsTable(const RunRecord& r) {
    const QString unit = UnitLetter(r.station.unit);
    QStringList rows;
    int at = 0;
    for (size_t i = 0; i < r.points.size(); ++i) {
        const ProfilePoint& p = r.points[i];
        // A point's time is the length of its stretch, and `at` adds these up: points of 60 s and
        // 90 s are reached at 60 s and 150 s. The table prints both the length and the sum.
        at += p.time;
        rows << QStringLiteral("%1. %2 s to %3 %4%5 at %6 s, air %7%")
                    .arg(i + 1)
                    .arg(p.time)
                    .arg(p.temperature)
                    .arg(unit, p.temperature == 0 ? QStringLiteral(" (off)") : QString())
                    .arg(at)
                    .arg(p.air);
    }
    return rows.isEmpty() ? QStringLiteral("no points") : rows.join(QStringLiteral(";  "));
}

}  // namespace

bool WriteRunReport(const RunRecord& r, const RunVerdict& v, const QString& path, QString* error) {
    const QFileInfo report(path);
    QString hash;
    // The samples file must be complete by now, since the printed digest covers what it holds at
    // this moment. Hashing comes before the PDF is opened, so a failure here doesn't touch a
    // report already at `path`.
    if (!SamplesFileHash(report.dir().filePath(QLatin1String(kRunSamplesFile)), &hash, error)) {
        return false;
    }
    // A record without an id goes by the name of its run folder.
    const QString recordId = r.id.isEmpty() ? report.dir().dirName() : r.id;
    {
        // The enclosing block ends the life of the painter and the writer before the file is
        // checked below. The painter is declared after the writer, so it goes first.
        QPdfWriter pdf(path);
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
        pdf.setTitle(QStringLiteral("Profile run record %1").arg(recordId));
        pdf.setCreator(RunReportSoftware());
        QPainter painter;
        if (!painter.begin(&pdf)) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        const QRect page = painter.viewport();
        const int width = page.width();
        const QFont base = Font(painter.font(), kTextPoints);
        PageText text(painter, width);
        const int gap = text.Height(QStringLiteral("X"), base) / 2;

        // Everything but the chart and the note, to size those two into the page.
        const QString verdictWord = v.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
        const QString points =
            QStringLiteral("Profile %1: %2").arg(r.profileNumber).arg(PointsTable(r));
        const QString samples = QStringLiteral("%1 SHA-256: %2").arg(kRunSamplesFile, hash);
        const QString signature = QStringLiteral(
            "Checked by: ________________________________      "
            "Date: ____________________");
        const Pairs identity = Identity(r, recordId);
        const Pairs figures = Figures(r, v);
        // Must add up the same texts, fonts and gaps as the writing below, except the note and the
        // chart with one gap each. A line added there but not here pushes the end of the page down
        // by its height.
        const int fixed = text.Height(QStringLiteral("X"), Font(base, 16, true)) + gap +
                          text.Pairs2(0, identity, base, false) + gap + text.Height(points, base) +
                          gap + text.Height(verdictWord, Font(base, 14, true)) +
                          text.Height(v.reason, base) + gap + text.Pairs2(0, figures, base, false) +
                          gap * 2 + text.Height(samples, base) + gap * 3 +
                          text.Height(signature, base);
        // The note wraps, in smaller print when it is long, so that the chart keeps its room.
        QString note = r.note.isEmpty() ? QString() : QStringLiteral("Note: ") + r.note;
        // The three gaps follow the note, follow the chart and stay spare. With a page of 3200,
        // fixed parts of 1400 and a gap of 20, the note may take 840; the chart then gets 3200 -
        // 1400 - 860 - 40 = 900, just its minimum.
        const int noteRoom = page.height() - fixed - kChartMinHeight - gap * 3;
        QFont noteFont = base;
        // Captures the font by reference, so each try below measures with the size just chosen.
        const auto fits = [&](const QString& t) { return text.Height(t, noteFont) <= noteRoom; };
        while (!note.isEmpty() && !fits(note) && noteFont.pointSize() > kSmallestNotePoints) {
            noteFont = Font(base, noteFont.pointSize() - 1);
        }
        if (!note.isEmpty() && !fits(note)) {
            // More than the page holds even so: cut where it is full, and say where it all is.
            const QString cut =
                QStringLiteral(" [cut here: the whole note is in %1]").arg(kRunSummaryFile);
            // Halves the range between a length that fits and one that doesn't until they are
            // neighbours. If 5 of 8 characters fit, it tries 4, 6 and 5 and keeps 5. The closing
            // hint is measured along with the text, so it fits too.
            qsizetype kept = 0;
            qsizetype over = r.note.size();
            while (kept + 1 < over) {
                const qsizetype mid = (kept + over) / 2;
                if (fits(QStringLiteral("Note: ") + r.note.left(mid) + cut)) {
                    kept = mid;
                } else {
                    over = mid;
                }
            }
            note = QStringLiteral("Note: ") + r.note.left(kept) + cut;
        }
        const int noteHeight = note.isEmpty() ? 0 : text.Height(note, noteFont) + gap;
        // With a short note the chart stops growing at its maximum, and the rest of the page stays
        // blank below the signature.
        const int chartHeight = std::clamp(page.height() - fixed - noteHeight - gap * 2,
                                           kChartMinHeight, kChartMaxHeight);

        int y = 0;
        y += text.Write(0, y, QStringLiteral("Profile run record"), Font(base, 16, true));
        y += gap;
        y += text.Pairs2(y, identity, base) + gap;
        y += text.Write(0, y, points, base) + gap;
        if (!note.isEmpty()) {
            y += text.Write(0, y, note, noteFont) + gap;
        }
        // The last text written may have left the smaller note font on the painter.
        painter.setFont(base);
        DrawRunChart(painter, QRect(0, y, width, chartHeight), r);
        y += chartHeight + gap;
        y += text.Write(0, y, verdictWord, Font(base, 14, true));
        y += text.Write(0, y, v.reason, base) + gap;
        y += text.Pairs2(y, figures, base) + gap * 2;
        y += text.Write(0, y, samples, base) + gap * 3;
        text.Write(0, y, signature, base);
        // Ended by hand rather than by the destructor, which would drop the result.
        if (!painter.end()) {
            *error = QStringLiteral("cannot finish %1").arg(path);
            return false;
        }
    }
    // A last look at the disk: a missing or empty file counts as a failure even when the painter
    // reported none.
    if (!QFile::exists(path) || QFile(path).size() == 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}
