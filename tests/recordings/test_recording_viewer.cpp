/*
 * Drives the recording viewer window as a user would, with clicks, keys and mouse moves, and
 * checks its status text, cursor text and exported files. The fixture writes a two-minute
 * recording with predictable values and shows the window; prompts are answered by a fake whose
 * openFile and saveFile the tests set before clicking. A separate test at the end builds a
 * ten-minute heating curve, and can save a picture of the window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <cmath>

#include "recording_prompts.h"
#include "recording_viewer.h"

namespace {

class RecordingViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        csv = dir.filePath(QStringLiteral("2026-03-05_08-00-00.csv"));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("time,channel1,channel2,channel3,unit=C\r\n");
        // Row s holds 200 + s on channel1, 300 on channel2 and 0 on channel3, so a value also
        // tells which second it came from. The rows run from 08-00-00 to 08-01-59.
        for (int s = 0; s < 120; ++s) {
            f.write(QStringLiteral("08-%1-%2,%3,300,000\r\n")
                        .arg(s / 60, 2, 10, QLatin1Char('0'))
                        .arg(s % 60, 2, 10, QLatin1Char('0'))
                        .arg(200 + s, 3, 10, QLatin1Char('0'))
                        .toLatin1());
        }
        // Closing flushes the buffered rows; a viewer opening the file earlier could find it cut
        // short.
        f.close();
        viewer.resize(900, 520);
        viewer.show();
        // Mouse and key events and the plot's size are dependable only once the window is on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }

    QTemporaryDir dir;
    QString csv;
    RecordingPrompts prompts;
    // Declared after the prompts it is given, so it is destroyed before them.
    CRecordingViewer viewer{prompts, nullptr};
};

TEST_F(RecordingViewerTest, OpensThroughThePromptAndZoomsAndPansWithKeys) {
    prompts.openFile = csv;
    // Buttons are found by object name; renaming one in the viewer makes findChild return null
    // here.
    QTest::mouseClick(viewer.findChild<QPushButton*>(QStringLiteral("openRecording")),
                      Qt::LeftButton);
    ASSERT_TRUE(viewer.statusText().contains(QStringLiteral("120 samples")))
        << viewer.statusText().toStdString();
    const TimeRange whole = viewer.view().range();
    // 120 samples a second apart have 119 gaps between them.
    EXPECT_EQ(whole.span(), 119000);

    viewer.plot()->setFocus();
    QTest::keyClick(viewer.plot(), Qt::Key_Plus);
    EXPECT_LT(viewer.view().range().span(), whole.span());
    const qint64 start = viewer.view().range().startMs;
    // Panning needs the zoom before it: with the whole recording shown there is nowhere to move.
    QTest::keyClick(viewer.plot(), Qt::Key_Right);
    EXPECT_GT(viewer.view().range().startMs, start);
    QTest::keyClick(viewer.plot(), Qt::Key_Home);
    EXPECT_EQ(viewer.view().range(), whole);
}

TEST_F(RecordingViewerTest, CursorReadsTimeAndEachShownChannel) {
    ASSERT_TRUE(viewer.Open(csv));
    QWidget* plot = viewer.plot();
    // The pointer has to land nearest the last sample, 08:01:59, where channel1 reads 200 + 119 =
    // 319. The 17 pixels depend on the plot's right margin, so a layout change can break this.
    QTest::mouseMove(plot, QPoint(plot->width() - 17, plot->height() / 2));  // the right edge
    EXPECT_TRUE(viewer.cursorText().startsWith(QStringLiteral("2026-03-05 08:01:59")))
        << viewer.cursorText().toStdString();
    EXPECT_TRUE(viewer.cursorText().contains(QStringLiteral("channel1 319C")));
    // No mouse move follows, so the cursor text has to be refreshed by the checkbox itself.
    viewer.findChild<QCheckBox*>(QStringLiteral("show_channel1"))->setChecked(false);
    EXPECT_FALSE(viewer.cursorText().contains(QStringLiteral("channel1")));
    EXPECT_TRUE(viewer.cursorText().contains(QStringLiteral("channel2 300C")));
}

TEST_F(RecordingViewerTest, ExportsTheViewAndTheShownRange) {
    ASSERT_TRUE(viewer.Open(csv));
    // Half of 119 s is 59.5 s from the start, which takes in the samples at 0 to 59 s: 60 rows.
    viewer.view().Zoom(0.5, viewer.view().range().startMs);
    prompts.saveFile = dir.filePath(QStringLiteral("view.png"));
    QTest::mouseClick(viewer.findChild<QPushButton*>(QStringLiteral("exportPng")), Qt::LeftButton);
    const QImage png(prompts.saveFile);
    ASSERT_FALSE(png.isNull()) << viewer.statusText().toStdString();
    // The picture is saved in device pixels, so on a scaled screen it is larger than the widget's
    // own size.
    EXPECT_EQ(png.size(), viewer.plot()->size() * viewer.plot()->devicePixelRatioF());

    prompts.saveFile = dir.filePath(QStringLiteral("range.csv"));
    QTest::mouseClick(viewer.findChild<QPushButton*>(QStringLiteral("exportCsv")), Qt::LeftButton);
    QFile f(prompts.saveFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.front(), QByteArray("time,channel1,channel2,channel3\r"));
    // The 2 stands for the header and the empty piece that split leaves after the last line
    // ending.
    EXPECT_EQ(lines.size(), 2 + 60);  // 08:00:00 .. 08:00:59 and the header
    // Values are exported as plain numbers: the 000 read from the file comes back as 0.
    EXPECT_EQ(lines[1], QByteArray("2026-03-05 08:00:00,200,300,0\r"));
}

TEST_F(RecordingViewerTest, ABadFileIsSaidAndTheShownRecordingStays) {
    ASSERT_TRUE(viewer.Open(csv));
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("08-00-00,1,2,3\r\nnot a row\r\n");
    f.close();
    EXPECT_FALSE(viewer.Open(bad));
    EXPECT_TRUE(viewer.statusText().contains(QStringLiteral("line 2")))
        << viewer.statusText().toStdString();
    // Guards the dereference below. The 120 samples show that the refused file replaced nothing.
    ASSERT_NE(viewer.view().recording(), nullptr);
    EXPECT_EQ(viewer.view().recording()->timesMs.size(), 120u);
}

TEST_F(RecordingViewerTest, AnExportThatCannotBeWrittenSaysSo) {
    ASSERT_TRUE(viewer.Open(csv));
    // Opening a file for writing does not create missing folders, so this path fails whatever
    // rights the user has.
    EXPECT_FALSE(viewer.ExportCsv(dir.filePath(QStringLiteral("no/such/folder/x.csv"))));
    EXPECT_TRUE(viewer.statusText().contains(QStringLiteral("could not be written")));
}

}  // namespace

namespace {

// A 3480 heating both channels for ten minutes, as a bench recording looks; the picture in
// docs/screenshots comes from here (ZR_VIEWER_SNAPSHOT=path).
TEST(RecordingViewerPicture, ShowsAHeatingRecordingWithItsCursor) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("2026-03-05_08-00-00.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("time,channel1,channel2,channel3,unit=C\r\n");
    for (int s = 0; s < 600; ++s) {
        // Climbs from 25 towards 350 with a 60 s time constant, plus a ripple of up to 3. At s =
        // 60 that is 25 + 205.4 + 2.3, cut to 232.
        const int ch1 = int(25 + 325 * (1 - std::exp(-s / 60.0)) + 3 * std::sin(s / 7.0));
        // Stays at 25 for two minutes, then climbs towards 280 with a 45 s time constant: 186 at s
        // = 165.
        const int ch2 = s < 120 ? 25 : int(25 + 255 * (1 - std::exp(-(s - 120) / 45.0)));
        f.write(QStringLiteral("%1,%2,%3,000\r\n")
                    .arg(QTime(8, 0).addSecs(s).toString(QStringLiteral("HH-mm-ss")))
                    .arg(ch1, 3, 10, QLatin1Char('0'))
                    .arg(ch2, 3, 10, QLatin1Char('0'))
                    .toLatin1());
    }
    f.close();
    RecordingPrompts prompts;
    CRecordingViewer viewer(prompts, nullptr);
    viewer.resize(900, 520);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(viewer.Open(csv));
    // Channel3 is a flat 0; hiding it lets the value range start near 25 instead.
    viewer.findChild<QCheckBox*>(QStringLiteral("show_channel3"))->setChecked(false);
    QWidget* plot = viewer.plot();
    // The middle of the plot is about five minutes in, when both channels are well into their
    // climb.
    QTest::mouseMove(plot, QPoint(plot->width() / 2, plot->height() / 2));
    EXPECT_TRUE(viewer.cursorText().contains(QStringLiteral("channel2")));
    EXPECT_FALSE(viewer.cursorText().contains(QStringLiteral("channel3")));
    // An unset variable reads as empty, so an ordinary run saves no picture.
    const QString out = qEnvironmentVariable("ZR_VIEWER_SNAPSHOT");
    if (!out.isEmpty()) {
        EXPECT_TRUE(viewer.grab().save(out));
    }
}

}  // namespace
