// The one-page PDF report, read back with poppler's tools: rendered (pdftoppm), its text
// (pdftotext) and its page count (pdfinfo).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "planned_curve.h"
#include "run_chart.h"
#include "run_files.h"
#include "run_report.h"

namespace {

RunRecord ReportedRun() {
    RunRecord r;
    r.id = QStringLiteral("2026-03-05_08-07-09_profile07");
    r.station = {QStringLiteral("7640"),  0, QStringLiteral("RS232"), QStringLiteral("SN-0042"),
                 QStringLiteral("V1.02"), 0};
    r.profileNumber = 7;
    r.points = {{60, 150, 50}, {60, 220, 60}, {60, 220, 60}};
    r.started = QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9), QTimeZone(3600));
    r.ended = r.started.addSecs(181);
    r.end = RunEnd::Completed;
    r.note = QStringLiteral("board 17");
    for (int t = 1; t <= 180; ++t) {
        // From the room at 4 degrees a second, then 15 below the curve.
        const int planned = t < 60 ? 100 + 5 * t / 6 : (t < 120 ? 150 + 7 * (t - 60) / 6 : 220);
        r.samples.push_back({t, std::min(25 + 4 * t, planned - 15), 55});
    }
    return r;
}

struct Colours {
    int red = 0;
    int green = 0;
    int light = 0;  // near white
};

Colours Count(const QImage& image) {
    Colours c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            c.red += p.red() > 200 && p.green() < 70 && p.blue() < 70 ? 1 : 0;
            c.green += p.green() > 200 && p.red() < 70 && p.blue() < 70 ? 1 : 0;
            c.light += p.red() > 240 && p.green() > 240 && p.blue() > 240 ? 1 : 0;
        }
    }
    return c;
}

// The printed colours: darker than the console's for a white page.
Colours CountPrinted(const QImage& image) {
    Colours c;
    const auto near = [](const QColor& p, QRgb want) {
        return std::abs(p.red() - qRed(want)) < 40 && std::abs(p.green() - qGreen(want)) < 40 &&
               std::abs(p.blue() - qBlue(want)) < 40;
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            c.red += near(p, kChartPlannedColour) ? 1 : 0;
            c.green += near(p, kChartActualColour) ? 1 : 0;
            c.light += p.red() > 240 && p.green() > 240 && p.blue() > 240 ? 1 : 0;
        }
    }
    return c;
}

// Runs a poppler tool; its standard output, or a failed test.
QByteArray Poppler(const QString& tool, const QStringList& arguments) {
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString()
                      << " (poppler-utils) failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// A run folder as the writer leaves it: the samples file beside the report.
QString WriteSamples(const QTemporaryDir& dir, const RunRecord& r) {
    QFile f(dir.filePath(kRunSamplesFile));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RunSamplesHeader());
    const PlannedCurve planned(r.points);
    for (const RunSample& s : r.samples) {
        f.write(RunSampleRow(s, planned.At(s.Seconds())));
    }
    return f.fileName();
}

// ZR_KEEP_REPORT=FILE keeps a copy of the report for a look (the picture in the docs).
void KeepForALook(const QString& pdf) {
    const QString keep = qEnvironmentVariable("ZR_KEEP_REPORT");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(pdf, keep);
    }
}

QString Squeezed(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

TEST(RunReport, OnePageWithThePlannedCurveInRedAndTheActualInGreen) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    const RunRecord r = ReportedRun();
    WriteSamples(dir, r);
    QString error;
    ASSERT_TRUE(WriteRunReport(r, JudgeRun(r), pdf, &error)) << error.toStdString();
    KeepForALook(pdf);

    Poppler("pdftoppm", {"-r", "150", "-png", pdf, dir.filePath("page")});
    const QStringList pages = QDir(dir.path()).entryList({"page*.png"});
    ASSERT_EQ(pages, QStringList{"page-1.png"});

    const QImage page(dir.filePath(pages.front()));
    ASSERT_FALSE(page.isNull());
    const Colours c = CountPrinted(page);
    EXPECT_GT(c.red, 100);
    EXPECT_GT(c.green, 100);
    // A light page: the chart's ground is white too.
    EXPECT_GT(c.light, page.width() * page.height() * 8 / 10);
}

TEST(RunReport, TheTextHoldsTheEvidence) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    RunRecord r = ReportedRun();
    r.id = QStringLiteral("a3f9c2d0-run-7");
    r.points.push_back({30, 0, 80});  // heater off at the end
    // A note longer than a line, with a word longer than one too.
    r.note = QStringLiteral("board 17, U3 rework after the second reflow; ") +
             QStringLiteral(
                 "the operator saw flux residue near C12 and cleaned it before the "
                 "run; lot ") +
             QString(150, QLatin1Char('7')) + QStringLiteral(" end of note");
    const QString samples = WriteSamples(dir, r);
    QString error;
    ASSERT_TRUE(WriteRunReport(r, JudgeRun(r), pdf, &error)) << error.toStdString();

    const QByteArray info = Poppler("pdfinfo", {pdf});
    EXPECT_TRUE(QString::fromLatin1(info).contains(QRegularExpression("Pages:\\s+1\\n")))
        << info.toStdString();

    const QString text = QString::fromUtf8(Poppler("pdftotext", {"-layout", pdf, "-"}));
    const QString flat = Squeezed(text);
    for (const QString& field :
         {QStringLiteral("Record:a3f9c2d0-run-7"), QStringLiteral("Serial:SN-0042"),
          QStringLiteral("Version:V1.02"), QStringLiteral("Software:ZR_Tool"),
          QStringLiteral("1.60sto150Cat60s"), QStringLiteral("2.60sto220Cat120s"),
          QStringLiteral("3.60sto220Cat180s"), QStringLiteral("4.30sto0C(off)at210s"),
          QStringLiteral("Runtime(s)"), QStringLiteral("Temperature(°C)"),
          QStringLiteral("planned"), QStringLiteral("actual"), QStringLiteral("tolerance"),
          QStringLiteral("Checkedby:"), QStringLiteral("Date:"), Squeezed(r.note)}) {
        EXPECT_TRUE(flat.contains(field)) << field.toStdString() << " not in\n"
                                          << text.toStdString();
    }

    // The hash printed is the samples file's, as sha256sum reads it.
    const QByteArray sum = Poppler("sha256sum", {samples}).left(64);
    ASSERT_EQ(sum.size(), 64);
    EXPECT_TRUE(flat.contains(QStringLiteral("samples.csvSHA-256:") + QString::fromLatin1(sum)))
        << text.toStdString();

    // The time axis is labelled at whole steps: 0, 20, ... 220 s for a run of 210 s.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("\\b0\\s+20\\s+40\\s+60\\s+80\\b"))))
        << text.toStdString();
}

TEST(RunReport, ALongNoteStillFitsOnePage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    RunRecord r = ReportedRun();
    r.id.clear();                  // a record without an id goes by its folder's name
    while (r.points.size() < 9) {  // as many points as a profile has
        r.points.push_back({20, 200, 60});
    }
    for (int i = 0; i < 120; ++i) {
        r.note += QStringLiteral("line %1 of a long note; ").arg(i);
    }
    WriteSamples(dir, r);
    QString error;
    ASSERT_TRUE(WriteRunReport(r, JudgeRun(r), pdf, &error)) << error.toStdString();
    KeepForALook(pdf);
    EXPECT_TRUE(QString::fromLatin1(Poppler("pdfinfo", {pdf}))
                    .contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString flat = Squeezed(QString::fromUtf8(Poppler("pdftotext", {pdf, "-"})));
    EXPECT_TRUE(flat.contains(QStringLiteral("line119ofalongnote;"))) << "the whole note";
    EXPECT_TRUE(flat.contains(QStringLiteral("9.20sto200Cat300s"))) << "every point";
    EXPECT_TRUE(flat.contains(QStringLiteral("Checkedby:"))) << "the signature line still";
    EXPECT_TRUE(flat.contains("Record:" + QDir(dir.path()).dirName()));
}

TEST(RunReport, ANoteBeyondAPageIsCutSayingWhereItIs) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    RunRecord r = ReportedRun();
    for (int i = 0; i < 4000; ++i) {
        r.note += QStringLiteral("word%1 ").arg(i);
    }
    WriteSamples(dir, r);
    QString error;
    ASSERT_TRUE(WriteRunReport(r, JudgeRun(r), pdf, &error)) << error.toStdString();
    EXPECT_TRUE(QString::fromLatin1(Poppler("pdfinfo", {pdf}))
                    .contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString flat = Squeezed(QString::fromUtf8(Poppler("pdftotext", {pdf, "-"})));
    EXPECT_TRUE(flat.contains(QStringLiteral("Note:board17word0word1word2")));
    EXPECT_TRUE(flat.contains(QStringLiteral("[cuthere:thewholenoteisinsummary.json]")));
    EXPECT_FALSE(flat.contains(QStringLiteral("word3999"))) << "cut, not run off the page";
    EXPECT_TRUE(flat.contains(QStringLiteral("Checkedby:")));
}

TEST(RunReport, WithoutItsSamplesFileThereIsNoReport) {
    QTemporaryDir dir;
    const RunRecord r = ReportedRun();
    QString error;
    EXPECT_FALSE(WriteRunReport(r, JudgeRun(r), dir.filePath("report.pdf"), &error));
    EXPECT_TRUE(error.contains("samples.csv")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("report.pdf")));
}

// The scales of the chart: whole steps of 1, 2 or 5 times a power of ten.
struct TickCase {
    double low;
    double high;
    int maxSteps;
    double first;
    double step;
    double last;
};

class Ticks : public ::testing::TestWithParam<TickCase> {};

TEST_P(Ticks, AreWholeSteps) {
    const TickCase& c = GetParam();
    const ChartTicks t = NiceTicks(c.low, c.high, c.maxSteps);
    EXPECT_DOUBLE_EQ(t.first, c.first);
    EXPECT_DOUBLE_EQ(t.step, c.step);
    EXPECT_DOUBLE_EQ(t.last(), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Chart, Ticks,
    ::testing::Values(TickCase{0, 60, 10, 0, 10, 60}, TickCase{0, 180, 10, 0, 20, 180},
                      TickCase{0, 181, 10, 0, 20, 200}, TickCase{0, 7, 10, 0, 1, 7},
                      TickCase{137, 243, 8, 120, 20, 260}, TickCase{140, 160, 8, 140, 5, 160},
                      TickCase{0, 0.4, 5, 0, 0.1, 0.4}));

TEST(RunReport, TheTemperatureScaleIsFittedToTheRun) {
    const RunRecord r = ReportedRun();  // 25 ... 230 with the band
    const ChartTicks t = TemperatureTicks(r);
    EXPECT_LE(t.first, 25);
    EXPECT_GE(t.last(), 230);
    EXPECT_LE(t.last() - t.first, 300) << "not the fixed 0 ... 500";

    // A run that stays near its hold: the band of +-10 takes a good share of the height.
    RunRecord hold;
    hold.points = {{5, 240, 50}, {60, 245, 50}};
    hold.samples = {{10, 238, 50}, {30, 246, 50}, {60, 244, 50}};
    const ChartTicks h = TemperatureTicks(hold);
    EXPECT_GE(20.0 / (h.last() - h.first), 0.09) << h.first << " ... " << h.last();
    EXPECT_LE(h.first, 100) << "the plan's start at 100 stays in";
}

TEST(RunReport, TheCurveIsTheTemperatureCurvesDrawing) {
    const RunRecord r = ReportedRun();
    const QImage curve = RunCurveImage(r);
    // Scale of the run (180 s) in Celsius: (t, v) lands at (50 + t * 400 / 180, 430 - v * 400 /
    // 500).
    const auto at = [&](int t, int v) {
        // Multiply before dividing: t = 120 gives 120 * 400 / 180 = 266, so x = 316, and 220
        // degrees gives y = 430 - 176 = 254.
        return curve.pixel(50 + t * 400 / 180, 430 - v * 400 / 500);
    };
    EXPECT_EQ(at(120, 220), qRgb(255, 0, 0));     // a planned corner
    EXPECT_EQ(at(150, 205), qRgb(0, 255, 0));     // the trace, 15 below
    EXPECT_EQ(at(150, 230), kToleranceColour);    // the band's upper edge
    EXPECT_EQ(curve.pixel(5, 5), qRgb(0, 0, 0));  // the curve's black ground
    const Colours c = Count(curve);
    EXPECT_GT(c.red, 300);
    EXPECT_GT(c.green, 300);
}

TEST(RunReport, AnUnwritablePathIsReportedNotDone) {
    QTemporaryDir dir;
    const RunRecord r = ReportedRun();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    QFile samples(dir.filePath("folder/samples.csv"));
    ASSERT_TRUE(samples.open(QIODevice::WriteOnly));
    samples.close();
    QString error;
    // The report's name is taken by a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder/report.pdf"));
    EXPECT_FALSE(WriteRunReport(r, JudgeRun(r), dir.filePath("folder/report.pdf"), &error));
    EXPECT_TRUE(error.startsWith("cannot write")) << error.toStdString();
}

}  // namespace
