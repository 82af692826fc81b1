// "Runs..." open while the real console runs a profile on the simulated 7640: the run shows as
// running while it goes on and with its verdict once it ends, without Refresh, and the window
// keeps its size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QStandardPaths>
#include <QTreeWidget>

#include <chrono>

#include "7640/ri7640_dlg.h"
#include "console_rig.h"
#include "runner_hook.h"
#include "runs_dlg.h"
#include "sim_bus.h"
#include "sim_station.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

constexpr int kProfileButton = 1;

TEST(RunsWindowDuringARun, ShowsItRunningThenItsVerdict) {
    QStandardPaths::setTestModeEnabled(true);  // the window's size is remembered
    ConsoleRig rig(7640);
    // A quick heater and profile 2 stored: 4 s to 110, 4 s on to 120; profile runs on.
    rig.bus().AddStation(7640, 0, SimRates{200.0, 3.0});
    rig.bus().WithStation(0, [](SimStation& s) {
        s.State().profileMode = true;
        SimProfile& p = s.State().profiles[1];
        p.count = 2;
        p.points[0] = {4, 110, 50};
        p.points[1] = {4, 120, 60};
    });
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    auto* container = qobject_cast<CRi7640_Dlg*>(rig.console().container(rig.ModelIndex()));
    ASSERT_NE(container, nullptr);
    auto* hook = dynamic_cast<RunnerHook*>(container->Observer());
    ASSERT_NE(hook, nullptr);
    hook->watcher().SetJudging(RunJudging{});

    rig.PressToolbar(kProfileButton);
    rig.Settle();
    CStationPage* runner = container->Page(kProfileButton);
    auto* list = runner->findChild<QComboBox*>("list_Profile");
    auto* run = runner->findChild<QAbstractButton*>("button_Run");
    auto* runs = runner->findChild<QAbstractButton*>("button_Runs");
    ASSERT_TRUE(list != nullptr && run != nullptr && runs != nullptr);
    list->setCurrentIndex(1);
    emit list->activated(1);
    rig.Settle(300ms);

    runs->click();
    CRunsDlg* window = hook->runsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->shown().empty());
    const QSize size = window->size();
    auto* rows = window->findChild<QTreeWidget*>("list_Runs");
    ASSERT_NE(rows, nullptr);

    run->click();
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return hook->watcher().recording(); }, 5s));
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rows->topLevelItemCount() == 1; }));
    EXPECT_TRUE(window->Running(0));
    EXPECT_EQ(rows->topLevelItem(0)->text(3), "running");

    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return !hook->watcher().recording(); }, 30s));
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !window->Running(0); }));
    ASSERT_EQ(window->shown().size(), 1u);
    EXPECT_EQ(window->shown()[0].record.end, RunEnd::Completed);
    EXPECT_EQ(rows->topLevelItem(0)->text(3), window->shown()[0].verdict.pass ? "pass" : "fail");
    EXPECT_EQ(rows->topLevelItem(0)->text(4), "completed");
    EXPECT_EQ(window->size(), size);
    window->close();
}

}  // namespace
