// The traffic panel in the real console, against a simulated bus with a sick and a dead station.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "console_rig.h"
#include "exchange_records.h"
#include "recording_prompts.h"
#include "sim_bus.h"
#include "traffic_panel.h"

namespace {

using namespace std::chrono_literals;

// Finds the column by its header text, so the tests do not depend on column order. A cell without
// an item gives an empty string; an unknown column gives "no column" and its name, which then
// appears in the failed comparison.
QString HealthCell(QTableWidget* table, int row, const QString& column) {
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->horizontalHeaderItem(c)->text() == column) {
            return table->item(row, c) ? table->item(row, c)->text() : QString();
        }
    }
    return QStringLiteral("no column ") + column;
}

TEST(TrafficPanel, ShowsADeadAndABusyStationInTheHealthTable) {
    ConsoleRig rig(3420, {1, 2, 3});
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    auto* toggle = console.findChild<QToolButton*>(QStringLiteral("TrafficToggle"));
    ASSERT_NE(toggle, nullptr);
    TrafficPanel* panel = console.traffic();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisibleTo(&console)) << "hidden until asked for";

    rig.bus().WithStation(2, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::NoReply}); });
    rig.bus().WithStation(3, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::Busy}); });
    // Setting the index from code does not emit activated(), so the test calls the console's
    // handler itself, here and for the end address.
    c.addrStart->setCurrentIndex(1);
    console.OnAddrStartChange();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    c.addrEnd->setCurrentIndex(3);
    console.OnAddrEndChange();

    toggle->click();
    EXPECT_TRUE(panel->isVisibleTo(&console));
    ASSERT_EQ(console.SubmitRangeCommand(QStringLiteral("C21"), 1), 0);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] {
        const auto r = rig.Requests();
        return !r.empty() && r.back().address == 3;
    }));
    // The wait above ends once station 3's request is on the bus, which is before its result is
    // recorded. Events run a little longer so that the BUSY outcome is in the log when the panel
    // pulls.
    ConsoleRig::Pump(200ms);
    panel->Pull();

    QTableWidget* health = panel->healthTable();
    ASSERT_EQ(health->rowCount(), 3);
    EXPECT_EQ(HealthCell(health, 0, "address"), "001");
    EXPECT_EQ(HealthCell(health, 0, "time-outs"), "0");
    EXPECT_NE(HealthCell(health, 0, "last seen"), "never");
    EXPECT_EQ(HealthCell(health, 1, "address"), "002");
    EXPECT_EQ(HealthCell(health, 1, "answered"), "0");
    EXPECT_EQ(HealthCell(health, 1, "time-outs"), "1");
    EXPECT_EQ(HealthCell(health, 1, "last seen"), "never");
    EXPECT_EQ(HealthCell(health, 2, "address"), "003");
    EXPECT_EQ(HealthCell(health, 2, "BUSY"), "1");

    // Only the failures of station 3.
    auto* address = panel->findChild<QComboBox*>(QStringLiteral("TrafficAddress"));
    auto* result = panel->findChild<QComboBox*>(QStringLiteral("TrafficResult"));
    // Looked up by the item's data, the numeric address, and not by its position or text.
    address->setCurrentIndex(address->findData(3));
    // Qt emits activated() only for a user's choice, so the test emits it after setting the index;
    // otherwise the filter would not hear of the change.
    emit address->activated(address->currentIndex());
    result->setCurrentIndex(result->findText(QStringLiteral("BUSY")));
    emit result->activated(result->currentIndex());
    // Rows() gives the rows left by the filter: one of all the exchanges logged so far.
    const std::vector<TrafficRow> rows = panel->model().Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, "003");
    EXPECT_EQ(rows[0].command, "C21");
    EXPECT_EQ(rows[0].result, "read fail: BUSY");

    const QString csv = rig.folder() + QStringLiteral("/traffic.csv");
    ASSERT_TRUE(panel->SaveTo(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("\r\n"), 2) << "the header and the one row shown";
    // The two empty fields are reply and meaning, which a BUSY outcome leaves blank.
    EXPECT_TRUE(text.contains(",003,C21,,,read fail: BUSY,"));
}

TEST(TrafficPanel, PauseHoldsTheRowsAndResumeCatchesUp) {
    ConsoleRig rig(3420, {0});
    TrafficPanel* panel = rig.console().traffic();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    panel->Pull();
    const int before = panel->model().rowCount();
    // The later checks compare against this count, so it must not be zero for the pause to be
    // tested on a filled table.
    ASSERT_GT(before, 0) << "the read sequence and polls are listed";

    panel->SetPaused(true);
    rig.console().SubmitCommand(QStringLiteral("C1F"), 1);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig.Commands().back() == "C1F"; }));
    ConsoleRig::Pump(100ms);
    // Even a direct pull must not add rows while the panel is paused.
    panel->Pull();
    EXPECT_EQ(panel->model().rowCount(), before);
    panel->SetPaused(false);
    // Resuming brings in the held rows by itself, with no further Pull(). The check is "more than"
    // and not "one more", because polls may have been logged meanwhile.
    EXPECT_GT(panel->model().rowCount(), before);

    panel->Clear();
    EXPECT_EQ(panel->model().rowCount(), 0);
    EXPECT_EQ(panel->healthTable()->rowCount(), 0);
}

// The panel on its own, shown, over a log the test fills.
class PanelOverLog : public ::testing::Test {
  protected:
    // The panel has to be visible, since a hidden one takes nothing from the log on a tick.
    void SetUp() override {
        panel_.resize(900, 300);
        panel_.show();
    }
    // The health table's row of `address`, or -1.
    int HealthRowOf(const QString& address) {
        QTableWidget* health = panel_.healthTable();
        for (int r = 0; r < health->rowCount(); ++r) {
            if (HealthCell(health, r, "address") == address) {
                return r;
            }
        }
        return -1;
    }

    // The log and the prompts are declared before the panel that uses them, so they are built
    // first and destroyed last.
    TrafficLog log_{100};
    RecordingPrompts prompts_;
    TrafficPanel panel_{log_, [] { return StationModel::Di3420; }, prompts_, nullptr};
};

TEST_F(PanelOverLog, AnIdleTickDoesNoWork) {
    log_.OnExchange(Record(1, 20, 900));
    log_.OnExchange(Record(2, 20, 800));
    panel_.Tick();
    // The counters in work() are running totals, so the checks after later ticks compare against
    // these same numbers: one pull, and one health row written per station.
    EXPECT_EQ(panel_.work().pulls, 1);
    EXPECT_EQ(panel_.work().healthRows, 2);
    EXPECT_EQ(panel_.model().rowCount(), 2);

    for (int tick = 0; tick < 3; ++tick) {
        panel_.Tick();
    }
    EXPECT_EQ(panel_.work().pulls, 1) << "nothing arrived: nothing taken";
    EXPECT_EQ(panel_.work().healthRows, 2) << "nothing arrived: no health row written";
    EXPECT_EQ(panel_.model().rowCount(), 2);
}

TEST_F(PanelOverLog, ANewExchangeRewritesOnlyItsStationsHealthRow) {
    for (uint8_t address : {1, 2, 3}) {
        log_.OnExchange(Record(address, 20, 900));
    }
    panel_.Tick();
    // The starting total; each row written from here on adds one to it.
    ASSERT_EQ(panel_.work().healthRows, 3);

    log_.OnExchange(Record(2, link_result::kTimeout, 1'000'000));
    panel_.Tick();
    EXPECT_EQ(panel_.work().healthRows, 4) << "only station 2's row";
    EXPECT_EQ(panel_.model().rowCount(), 4) << "one row appended";
    ASSERT_EQ(panel_.healthTable()->rowCount(), 3);
    EXPECT_EQ(HealthCell(panel_.healthTable(), HealthRowOf("002"), "time-outs"), "1");
    EXPECT_EQ(HealthCell(panel_.healthTable(), HealthRowOf("001"), "time-outs"), "0");

    // A new address takes its place in address order.
    log_.OnExchange(Record(0, link_result::kBusy, 500));
    log_.OnExchange(Record(9, 20, 700));
    panel_.Tick();
    // The 4 from before plus one each for stations 0 and 9. The rows that move down to make room
    // for station 0 are not counted as rewritten.
    EXPECT_EQ(panel_.work().healthRows, 6);
    QStringList order;
    for (int r = 0; r < panel_.healthTable()->rowCount(); ++r) {
        order << HealthCell(panel_.healthTable(), r, "address");
    }
    EXPECT_EQ(order, (QStringList{"000", "001", "002", "003", "009"}));
    EXPECT_EQ(HealthCell(panel_.healthTable(), 0, "BUSY"), "1");
}

// The log goes on recording while the panel is hidden, so nothing is lost: the first tick after
// show() picks up the exchange that the earlier tick left alone.
TEST_F(PanelOverLog, AHiddenPanelTakesNothingUntilShown) {
    panel_.hide();
    log_.OnExchange(Record(1, 20, 900));
    panel_.Tick();
    EXPECT_EQ(panel_.work().pulls, 0);
    EXPECT_EQ(panel_.model().rowCount(), 0);
    panel_.show();
    panel_.Tick();
    EXPECT_EQ(panel_.model().rowCount(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, because Qt chooses its platform plugin
    // there; "offscreen" lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
