// The "Runs..." window over a folder of records: newest first, filters, the chosen run's curve
// and figures, its PDF and folder handed to the desktop, the next runs' limits remembered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTreeWidget>

#include <functional>

#include "clock.h"
#include "data_home.h"
#include "run_files.h"
#include "run_report.h"
#include "run_watcher.h"
#include "run_writer.h"
#include "runs_dlg.h"

namespace {

// Writes real run folders with RunWriter and WriteRunReport, then works the dialog as a user
// would, finding its widgets by object name. The dialog reads the folder when it is built and
// again on Refresh, and its shown() list is compared with the rows. Files to open go to an
// injected opener that only notes the URLs, so no desktop program starts. The limits go the other
// way, from the dialog to the watcher and into the stored settings. The fixed start time and UTC
// offset keep the listed times predictable.
const QDateTime kStart(QDate(2026, 3, 5), QTime(8, 0, 0), QTimeZone(3600));

RunRecord NewRun(int minutes, const QString& serial) {
    RunRecord r;
    r.station = {QStringLiteral("7640"), 0, QStringLiteral("RS232"), serial, QString(), 0};
    r.profileNumber = 4;
    r.points = {{10, 150, 50}, {10, 200, 60}};
    r.started = kStart.addSecs(60 * minutes);
    return r;
}

// Runs the event loop until pred holds or 5 s pass.
bool WaitFor(const std::function<bool()>& pred) {
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pred();
}

// The steps depend on each other: Start makes the folder, samples follow, and Finish sets the end
// before the verdict and report are made. The planned curve is 100 + 5 * t throughout, so offset
// is the deviation of each sample: 2 passes within 10 degrees, -30 and 25 do not.
void WriteRun(const QString& folder, int minutes, const QString& serial, int offset) {
    RunRecord r;
    r.station = {QStringLiteral("7640"), 0, QStringLiteral("RS232"), serial, QString(), 0};
    r.profileNumber = 4;
    r.points = {{10, 150, 50}, {10, 200, 60}};
    r.started = kStart.addSecs(60 * minutes);
    RunWriter w;
    ASSERT_TRUE(w.Start(folder, r));
    for (int t = 1; t <= 20; ++t) {
        ASSERT_TRUE(w.AddSample({t, 100 + 5 * t + offset, 50}));
    }
    ASSERT_TRUE(w.Finish(RunEnd::Completed, r.started.addSecs(21)));
    QString error;
    ASSERT_TRUE(WriteRunReport(w.record(), w.Verdict(), w.folder() + "/report.pdf", &error));
}

class RunsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Redirects the writable locations of QStandardPaths to test folders for the whole
        // process, so it comes before any dialog is made.
        QStandardPaths::setTestModeEnabled(true);
        WriteRun(dir_.path(), 0, "SN-A", 2);    // pass
        WriteRun(dir_.path(), 5, "SN-B", -30);  // fail
        WriteRun(dir_.path(), 9, "SN-A", 25);   // fail
    }
    template <typename W>
    static W* Find(CRunsDlg& dlg, const char* name) {
        W* w = dlg.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QTemporaryDir dir_;
    ScopedDataHome dataHome_{dir_.path() + "/data"};  // runs that fall back stay the test's
    std::vector<QUrl> opened_;
    CRunsDlg::Opener opener_ = [this](const QUrl& url) {
        opened_.push_back(url);
        return true;
    };
};

TEST_F(RunsWindow, ListsNewestFirstAndFilters) {
    CRunsDlg dlg(dir_.path(), nullptr, opener_);
    auto* list = Find<QTreeWidget>(dlg, "list_Runs");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "2026-03-05 08:09:00");
    EXPECT_EQ(list->topLevelItem(0)->text(3), "fail");
    EXPECT_EQ(list->topLevelItem(2)->text(3), "pass");

    auto* serial = Find<QComboBox>(dlg, "list_Serial");
    ASSERT_EQ(serial->count(), 3);  // All, SN-A, SN-B
    serial->setCurrentIndex(serial->findText("SN-A"));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    Find<QComboBox>(dlg, "list_Verdict")->setCurrentIndex(2);  // Fail
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The two filters combine: SN-A leaves the runs at 0 and 9 minutes, and Fail leaves the later
    // one, 9 * 60 = 540 s after the start.
    EXPECT_EQ(dlg.shown()[0].record.started, kStart.addSecs(540));
    // A new record appears with Refresh, under the same filters.
    WriteRun(dir_.path(), 12, "SN-A", 40);
    Find<QPushButton>(dlg, "button_Refresh")->click();
    // The new run is 40 degrees off and so fails too. With the filters lost, the list would show
    // all four runs.
    EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST_F(RunsWindow, ShowsTheChosenRunAndOpensItsFiles) {
    CRunsDlg dlg(dir_.path(), nullptr, opener_);
    auto* list = Find<QTreeWidget>(dlg, "list_Runs");
    list->setCurrentItem(list->topLevelItem(1));  // SN-B, 30 below
    // Choosing the row fills the figures. The run is 30 below from its first second, but it is
    // reported from 10 s, the first point's time, because the ramp before it is not held to the
    // tolerance.
    const QString figures = Find<QLabel>(dlg, "value_Figures")->text();
    EXPECT_TRUE(figures.startsWith("FAIL: outside +-10 C from 10 s")) << figures.toStdString();
    EXPECT_TRUE(figures.contains("serial SN-B")) << figures.toStdString();
    EXPECT_FALSE(Find<QLabel>(dlg, "image_Curve")->pixmap().isNull());

    Find<QPushButton>(dlg, "button_Open_PDF")->click();
    Find<QPushButton>(dlg, "button_Open_folder")->click();
    ASSERT_EQ(opened_.size(), 2u);
    // Row 1 of the list and shown()[1] are the same run; both follow the newest-first order.
    EXPECT_EQ(opened_[0].toLocalFile(), dlg.shown()[1].folder + "/report.pdf");
    EXPECT_EQ(opened_[1].toLocalFile(), dlg.shown()[1].folder);
}

TEST_F(RunsWindow, TheNextRunsLimitsAreSetAndRemembered) {
    SystemClock clock;
    RunRecordHost host;
    host.clock = &clock;
    RunWatcher watcher(host);
    {
        // The inner scope destroys this window before the checks, so the values must have reached
        // the watcher and the settings and not just the widgets. No button is pressed to apply
        // them.
        CRunsDlg dlg(dir_.path(), &watcher, opener_);
        Find<QSpinBox>(dlg, "edit_Tolerance")->setValue(15);
        Find<QSpinBox>(dlg, "edit_Threshold")->setValue(180);
        Find<QLineEdit>(dlg, "edit_Note")->setText("board 3");
    }
    EXPECT_EQ(watcher.judging().tolerance, 15);
    EXPECT_EQ(watcher.judging().threshold, std::optional<int>(180));
    EXPECT_EQ(watcher.note(), "board 3");
    // Reads the limits back from storage, independently of the watcher. The note is checked on the
    // watcher alone.
    const RunJudging remembered = LoadRunJudging();
    EXPECT_EQ(remembered.tolerance, 15);
    EXPECT_EQ(remembered.threshold, std::optional<int>(180));

    // A new window starts from the watcher's limits.
    CRunsDlg again(dir_.path(), &watcher, opener_);
    EXPECT_EQ(Find<QSpinBox>(again, "edit_Tolerance")->value(), 15);
    // 0 in the box stands for no threshold: watcher and stored settings must both come back empty,
    // not with a limit of 0 degrees.
    Find<QSpinBox>(again, "edit_Threshold")->setValue(0);
    EXPECT_FALSE(watcher.judging().threshold.has_value());
    EXPECT_FALSE(LoadRunJudging().threshold.has_value());
}

// A run that another program records now: its summary says "not-finished" and was just written.
TEST_F(RunsWindow, ARunGoingOnShowsAsRunningAndIsWatchedToItsEnd) {
    RunWriter going;
    ASSERT_TRUE(going.Start(dir_.path(), NewRun(20, "SN-C")));
    for (int t = 1; t <= 5; ++t) {
        ASSERT_TRUE(going.AddSample({t, 100 + 5 * t, 50}));
    }
    // One that a killed console left: not finished, and not written for an hour.
    RunWriter killed;
    ASSERT_TRUE(killed.Start(dir_.path(), NewRun(15, "SN-C")));
    ASSERT_TRUE(killed.AddSample({1, 105, 50}));
    QFile summary(killed.folder() + "/summary.json");
    ASSERT_TRUE(summary.open(QIODevice::ReadWrite));
    ASSERT_TRUE(summary.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                    QFileDevice::FileModificationTime));
    summary.close();

    CRunsDlg dlg(dir_.path(), nullptr, opener_);
    dlg.SetRunningRefreshInterval(20);
    auto* list = Find<QTreeWidget>(dlg, "list_Runs");
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(0)->text(3), "running");
    EXPECT_EQ(list->topLevelItem(0)->text(4), "running");
    EXPECT_TRUE(dlg.Running(0));
    EXPECT_EQ(list->topLevelItem(1)->text(3), "fail");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "did not finish");
    const QString figures = Find<QLabel>(dlg, "value_Figures")->text();
    EXPECT_TRUE(figures.startsWith("RUNNING: profile 4 since 2026-03-05 08:20:00, 5 samples"))
        << figures.toStdString();

    // Not a fail while it goes on.
    Find<QComboBox>(dlg, "list_Verdict")->setCurrentIndex(2);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    Find<QComboBox>(dlg, "list_Verdict")->setCurrentIndex(0);
    list->setCurrentItem(list->topLevelItem(2));
    const QString chosen = dlg.shown()[2].folder;

    // It ends: the window sees it without Refresh, and the chosen run stays chosen.
    for (int t = 6; t <= 20; ++t) {
        ASSERT_TRUE(going.AddSample({t, 100 + 5 * t, 50}));
    }
    ASSERT_TRUE(going.Finish(RunEnd::Completed, kStart.addSecs(20 * 60 + 21)));
    // Finished but its report not drawn yet: still going on, never a fail for a missing PDF.
    dlg.Refresh();
    EXPECT_EQ(list->topLevelItem(0)->text(3), "running");
    ASSERT_TRUE(going.WriteReport());
    ASSERT_TRUE(WaitFor([&] { return list->topLevelItem(0)->text(3) == "pass"; }))
        << list->topLevelItem(0)->text(3).toStdString();
    EXPECT_FALSE(dlg.Running(0));
    EXPECT_EQ(list->topLevelItem(0)->text(4), "completed");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(
        dlg.shown()[static_cast<size_t>(list->indexOfTopLevelItem(list->currentItem()))].folder,
        chosen);
}

// A run whose recording folder could not take it went to $XDG_DATA_HOME/zr_tool/runs: listed
// with the others, marked, and said where it is.
TEST_F(RunsWindow, ListsRunsThatFellBackMarkedAsSuch) {
    QFile blocker(dir_.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RunWriter moved;
    ASSERT_TRUE(moved.Start(dir_.path() + "/file", NewRun(7, "SN-F")));
    ASSERT_TRUE(moved.folder().startsWith(dir_.path() + "/data/zr_tool/runs/"))
        << moved.folder().toStdString();
    for (int t = 1; t <= 20; ++t) {
        ASSERT_TRUE(moved.AddSample({t, 100 + 5 * t, 50}));
    }
    ASSERT_TRUE(moved.Finish(RunEnd::Completed, kStart.addSecs(7 * 60 + 21)));
    ASSERT_TRUE(moved.WriteReport()) << moved.lastError().toStdString();

    CRunsDlg dlg(dir_.path(), nullptr, opener_);
    auto* list = Find<QTreeWidget>(dlg, "list_Runs");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // Newest first over both folders: 9, 7 (fallen back), 5, 0 minutes.
    EXPECT_EQ(list->topLevelItem(1)->text(0), "2026-03-05 08:07:00 (fallback folder)");
    EXPECT_EQ(list->topLevelItem(1)->text(3), "pass");
    EXPECT_TRUE(dlg.shown()[1].fellBack);
    EXPECT_EQ(dlg.shown()[1].folder, moved.folder());
    EXPECT_EQ(list->topLevelItem(0)->text(0), "2026-03-05 08:09:00");
    EXPECT_FALSE(dlg.shown()[0].fellBack);
    EXPECT_FALSE(dlg.shown()[2].fellBack);
    const QString said = "Kept in " + moved.folder() + ": the recording folder could not take it";
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), said);
    list->setCurrentItem(list->topLevelItem(1));
    const QString figures = Find<QLabel>(dlg, "value_Figures")->text();
    EXPECT_TRUE(figures.endsWith(said)) << figures.toStdString();
    EXPECT_EQ(Find<QLabel>(dlg, "value_Status")->text(),
              QStringLiteral("3 runs in %1, 1 in %2/data/zr_tool (fallback folder)")
                  .arg(dir_.path(), dir_.path()));
    // Its PDF opens from where it is.
    Find<QPushButton>(dlg, "button_Open_PDF")->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toLocalFile(), moved.folder() + "/report.pdf");

    // A window over the fallback folder itself lists them once, unmarked.
    CRunsDlg there(dir_.path() + "/data/zr_tool/", nullptr, opener_);
    ASSERT_EQ(there.shown().size(), 1u);
    EXPECT_FALSE(there.shown()[0].fellBack);
}

// "Runs..." judges a record again from its files; with the station's tenths kept there, that is
// the verdict the run was given live (at whole seconds this run is 14 C off from 10 s on).
TEST_F(RunsWindow, JudgesARunWithTenthsAsItWasJudgedLive) {
    RunRecord r = NewRun(30, "SN-T");
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), r));
    for (int x = 0; x < 20; ++x) {
        ASSERT_TRUE(w.AddSample({x, 5 * x + 114, 50, 10 * x + 9}));  // 9.5 above the plan
    }
    ASSERT_TRUE(w.Finish(RunEnd::Completed, r.started.addSecs(21)));
    ASSERT_TRUE(w.WriteReport()) << w.lastError().toStdString();
    const RunVerdict live = w.Verdict();
    ASSERT_TRUE(live.pass) << live.reason.toStdString();

    CRunsDlg dlg(dir_.path(), nullptr, opener_);
    auto* list = Find<QTreeWidget>(dlg, "list_Runs");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    ASSERT_EQ(dlg.shown()[0].folder, w.folder());
    const RunVerdict& again = dlg.shown()[0].verdict;
    EXPECT_EQ(again.pass, live.pass);
    EXPECT_EQ(again.reason, live.reason);
    EXPECT_EQ(again.maxDeviation, live.maxDeviation);
    EXPECT_DOUBLE_EQ(again.maxDeviationAt, live.maxDeviationAt);
    EXPECT_EQ(list->topLevelItem(0)->text(3), "pass");
    EXPECT_EQ(Find<QLabel>(dlg, "value_Figures")->text().section('\n', 0, 0),
              "PASS: " + live.reason);
}

TEST_F(RunsWindow, KeepsItsSizeWhateverItShows) {
    // A run with a note far wider than the window, and a folder it cannot read.
    RunRecord noted = NewRun(30, "SN-D");
    for (int i = 0; i < 40; ++i) {
        noted.note += QStringLiteral("a long note, word %1; ").arg(i);
    }
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), noted));
    ASSERT_TRUE(w.Finish(RunEnd::StoppedByUser, noted.started.addSecs(5)));
    ASSERT_TRUE(QDir(dir_.path() + "/runs").mkdir(QString(200, QLatin1Char('x'))));

    QSize size(1100, 760);
    {
        CRunsDlg dlg(dir_.path(), nullptr, opener_);
        if (dlg.size() == size) {  // as an earlier run of this test left it
            size = QSize(1120, 780);
        }
        dlg.resize(size);
        dlg.show();
        QCoreApplication::processEvents();
        auto* list = Find<QTreeWidget>(dlg, "list_Runs");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            list->setCurrentItem(list->topLevelItem(i));
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg.size(), size) << "run " << i;
        }
        Find<QPushButton>(dlg, "button_Refresh")->click();
        Find<QComboBox>(dlg, "list_Verdict")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.size(), size);
        dlg.close();
    }
    // Opened again at the size it was closed with.
    CRunsDlg again(dir_.path(), nullptr, opener_);
    EXPECT_EQ(again.size(), size);
}

}  // namespace
