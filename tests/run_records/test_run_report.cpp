// The one-page PDF report, rendered back with pdftoppm: the planned curve in red, the actual
// trace in green.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include "run_report.h"

namespace {

// Builds one fixed, completed run and checks the two drawings made from it: the PDF page,
// rasterised and searched for red and green pixels, and the curve image, read at exact pixels. The
// profile has corners (0,100), (60,150), (120,220) and (180,220). The samples climb from the room
// until t = 18 (97 degrees) and from t = 19 stay 15 below the curve, so planned line, trace and
// tolerance band lie apart and can be told from each other by colour.
RunRecord ReportedRun() {
    RunRecord r;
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
};

Colours Count(const QImage& image) {
    Colours c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The limits leave room for blended edge pixels, yet white paper fails them because
            // its other two channels are high as well.
            c.red += p.red() > 200 && p.green() < 70 && p.blue() < 70 ? 1 : 0;
            c.green += p.green() > 200 && p.red() < 70 && p.blue() < 70 ? 1 : 0;
        }
    }
    return c;
}

TEST(RunReport, OnePageWithThePlannedCurveInRedAndTheActualInGreen) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    const RunRecord r = ReportedRun();
    QString error;
    ASSERT_TRUE(WriteRunReport(r, JudgeRun(r), pdf, &error)) << error.toStdString();

    QProcess render;
    render.start("pdftoppm", {"-r", "150", "-png", pdf, dir.filePath("page")});
    // False also when the program cannot be started, hence the message about poppler-utils.
    ASSERT_TRUE(render.waitForFinished(30000)) << "pdftoppm (poppler-utils) did not run";
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QStringList pages = QDir(dir.path()).entryList({"page*.png"});
    // Comparing the whole list also checks the page count: a second page would add another file.
    ASSERT_EQ(pages, QStringList{"page-1.png"});

    const QImage page(dir.filePath(pages.front()));
    ASSERT_FALSE(page.isNull());
    const Colours c = Count(page);
    EXPECT_GT(c.red, 100);
    EXPECT_GT(c.green, 100);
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
    QString error;
    // The folder "missing" is never created, so the file cannot be opened for writing.
    EXPECT_FALSE(WriteRunReport(r, JudgeRun(r), dir.filePath("missing/report.pdf"), &error));
    EXPECT_TRUE(error.startsWith("cannot write")) << error.toStdString();
}

}  // namespace
