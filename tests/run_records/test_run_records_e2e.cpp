// Run records in the real console, over a pseudo-terminal to the simulated 7640: a profile
// written from the editor, run from the runner page, recorded to the end; then the same with
// the station told to lag 30 degrees behind each point. A run ended by a page switch says so,
// and closing the console mid-run asks first and stops the run; a stop signal stops it without
// asking and says whether the station answered the Stop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "7640/ri7640_dlg.h"
#include "console_controls.h"
#include "console_rig.h"
#include "console_signal_close.h"
#include "data_home.h"
#include "qt_printers.h"
#include "recorder.h"
#include "run_store.h"
#include "runner_hook.h"
#include "runs_dlg.h"
#include "sim_bus.h"
#include "sim_station.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

constexpr int kProfileButton = 1;
constexpr int kProfileSetButton = 4;
// Profile 2: 6 s to 110, 4 s on to 120, 4 s held.
constexpr int kFirstPointTime = 6;
constexpr int kTotalTime = 14;

class RunRecordsOverTheLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // A quick heater, so the station keeps up with the profile's steps; the "profile" page
        // puts it into profile mode.
        rig_.bus().AddStation(7640, 0, SimRates{200.0, 3.0});
        ASSERT_TRUE(rig_.Open());
        rig_.Settle();
        container_ = qobject_cast<CRi7640_Dlg*>(rig_.console().container(rig_.ModelIndex()));
        ASSERT_NE(container_, nullptr);
        hook_ = dynamic_cast<RunnerHook*>(container_->Observer());
        ASSERT_NE(hook_, nullptr);
        hook_->watcher().SetJudging(RunJudging{});  // whatever this machine remembers
    }

    void ShowPage(int button) {
        rig_.PressToolbar(button);
        rig_.Settle();
        ASSERT_EQ(container_->State().shownPage, button);
    }
    template <typename W>
    W* Find(const char* name) const {
        CStationPage* page = container_->Page(container_->State().shownPage);
        W* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void SetText(const char* edit, const char* text) {
        if (auto* e = Find<QLineEdit>(edit)) {
            e->setText(QString::fromLatin1(text));
        }
    }
    void Press(const char* button) {
        if (auto* b = Find<QAbstractButton>(button)) {
            b->click();
        }
    }
    bool WaitForCommand(const std::string& command, size_t from) {
        return ConsoleRig::WaitFor([&] {
            const auto all = rig_.Requests();
            return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(),
                               [&](const ConsoleRig::Logged& l) {
                                   return l.command == command && l.reply == "P";
                               });
        });
    }

    void WriteProfile() {
        ShowPage(kProfileSetButton);
        Find<QComboBox>("list_Profile_No")->setCurrentIndex(1);
        SetText("edit_TotalPoint", "3");
        const char* rows[3][3] = {{"110", "50", "6"}, {"120", "60", "4"}, {"120", "60", "4"}};
        const char* names[3][3] = {{"edit_Point1_Tempe", "edit_Point1_Air", "edit_Point1_Time"},
                                   {"edit_Point2_Tempe", "edit_Point2_Air", "edit_Point2_Time"},
                                   {"edit_Point3_Tempe", "edit_Point3_Air", "edit_Point3_Time"}};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                SetText(names[r][c], rows[r][c]);
            }
        }
        const size_t mark = rig_.Requests().size();
        Press("button_Write");
        ASSERT_TRUE(WaitForCommand(
            "CE1023006110500041206000412060000000000000000000000000000000000000000000000000",
            mark));
        rig_.Settle();
    }

    // Chooses profile 2 on the runner, runs it to its end; returns the commands the station
    // got from the Run press on, without the status polls.
    std::vector<std::string> RunToTheEnd() {
        ShowPage(kProfileButton);
        auto* list = Find<QComboBox>("list_Profile");
        list->setCurrentIndex(1);
        emit list->activated(1);
        rig_.Settle(300ms);
        const size_t mark = rig_.Requests().size();
        Press("button_Run");
        RunWatcher& watcher = hook_->watcher();
        EXPECT_TRUE(ConsoleRig::WaitFor([&] { return watcher.recording(); }, 5s));
        EXPECT_TRUE(ConsoleRig::WaitFor([&] { return !watcher.recording(); }, 30s));
        std::vector<std::string> sent;
        const auto all = rig_.Requests();
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].command != "C1H") {
                sent.push_back(all[i].command + ":" + all[i].reply);
            }
        }
        return sent;
    }

    std::vector<StoredRun> Runs() { return ListRuns(rig_.console().recorder().recordFolder()); }

    // Runs stored profile 9 (60 s) from the runner page until the record has samples.
    void StartLongRun() {
        rig_.bus().WithStation(0, [](SimStation& s) {
            SimProfile& p = s.State().profiles[8];
            p.count = 1;
            p.points[0] = {60, 150, 50};
        });
        ShowPage(kProfileButton);
        auto* list = Find<QComboBox>("list_Profile");
        list->setCurrentIndex(8);
        emit list->activated(8);
        rig_.Settle(300ms);
        Press("button_Run");
        RunWatcher& watcher = hook_->watcher();
        ASSERT_TRUE(ConsoleRig::WaitFor(
            [&] {
                return watcher.current() != nullptr &&
                       watcher.current()->record().samples.size() >= 2;
            },
            10s));
    }
    size_t CountSince(const std::string& command, size_t from) const {
        const auto all = rig_.Requests();
        return static_cast<size_t>(
            std::count_if(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(),
                          [&](const ConsoleRig::Logged& l) { return l.command == command; }));
    }

    QTemporaryDir dataHome_;  // where runs would fall back, and "Runs..." lists them from
    ScopedDataHome scopedDataHome_{dataHome_.path()};
    ConsoleRig rig_{7640};
    CRi7640_Dlg* container_ = nullptr;
    RunnerHook* hook_ = nullptr;
};

TEST_F(RunRecordsOverTheLink, AFollowedRunPassesALaggingOneFailsAtTheFirstPoint) {
    WriteProfile();
    auto sent = RunToTheEnd();
    // The page sends what it always sent; then, on the connection's first run, the record reads
    // the station's texts (read-only).
    EXPECT_EQ(sent, (std::vector<std::string>{"C23:P", "C23:P", "CD202:P", "CS1:P", "CS2:P"}));

    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    const StoredRun& pass = runs[0];
    EXPECT_EQ(pass.record.profileNumber, 2);
    ASSERT_EQ(pass.record.points.size(), 3u);
    EXPECT_EQ(pass.record.points[0].temperature, 110);
    EXPECT_EQ(pass.record.station.model, "7640");
    EXPECT_FALSE(pass.record.station.serial.isEmpty());
    EXPECT_FALSE(pass.record.station.version.isEmpty());
    EXPECT_EQ(pass.record.end, RunEnd::Completed);
    ASSERT_GE(pass.record.samples.size(), 8u);
    EXPECT_EQ(pass.record.samples.back().time, kTotalTime);
    EXPECT_TRUE(pass.verdict.pass) << pass.verdict.reason.toStdString();

    // The station lags 30 degrees behind every point now.
    rig_.bus().WithStation(0, [](SimStation& s) { s.State().runLag = 30; });
    sent = RunToTheEnd();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CS1:P"), 0) << "read once per connection";
    runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    const StoredRun& lag = runs[0].record.started >= runs[1].record.started ? runs[0] : runs[1];
    EXPECT_EQ(lag.record.end, RunEnd::Completed);
    EXPECT_FALSE(lag.verdict.pass);
    ASSERT_TRUE(lag.verdict.maxDeviation.has_value());
    // 30 below every point; the last reading may come a moment after the station stopped.
    EXPECT_NEAR(*lag.verdict.maxDeviation, -30.0, 3.0);
    // It fails from the first sample judged: the first at or after the first point's time, to
    // the tenth the station reported it at.
    std::optional<double> firstJudged;
    for (const RunSample& s : lag.record.samples) {
        EXPECT_GE(s.tenths, 0) << "the station's run time in tenths, kept in the files";
        if (!firstJudged && s.Seconds() >= kFirstPointTime) {
            firstJudged = s.Seconds();
        }
    }
    EXPECT_EQ(lag.verdict.firstOutsideAt, firstJudged);
    EXPECT_NE(lag.verdict.reason.indexOf("outside +-10 C"), -1) << lag.verdict.reason.toStdString();
    EXPECT_TRUE(rig_.prompts().Messages().isEmpty());

    // "Runs..." beside Run and Stop lists both, the lagging one first.
    Press("button_Runs");
    CRunsDlg* window = hook_->runsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->shown().size(), 2u);
    EXPECT_FALSE(window->shown()[0].verdict.pass);
    EXPECT_TRUE(window->shown()[1].verdict.pass);
    window->close();
}

// A page switch sends "C33" first: the record says the console ended the run. The record goes
// to the folder in the "Save" box although "Save" is not ticked.
TEST_F(RunRecordsOverTheLink, APageSwitchMidRunIsStoppedByTheConsole) {
    QTemporaryDir typed;
    rig_.console().controls().folder->setText(typed.path());
    StartLongRun();
    rig_.PressToolbar(0);  // "text"
    RunWatcher& watcher = hook_->watcher();
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !watcher.recording(); }, 5s));
    const auto runs = ListRuns(typed.path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].record.end, RunEnd::StoppedByPageSwitch);
    EXPECT_EQ(RunEndWords(runs[0].record), "stopped by the console (page switch)");
    EXPECT_FALSE(runs[0].verdict.pass);
}

// Closing the console mid-run asks first; Cancel keeps it open and the run going, OK stops the
// run with the Stop sequence and finishes its record with the report.
TEST_F(RunRecordsOverTheLink, ClosingDuringARunAsksThenStopsIt) {
    StartLongRun();
    RunWatcher& watcher = hook_->watcher();
    rig_.prompts().answer = IPrompts::Answer::Cancel;
    size_t mark = rig_.Requests().size();
    rig_.console().close();
    ASSERT_FALSE(rig_.prompts().asked.empty());
    EXPECT_EQ(rig_.prompts().asked.back().kind, "question");
    EXPECT_EQ(rig_.prompts().asked.back().caption, "warning");
    EXPECT_TRUE(watcher.recording());
    rig_.Settle(300ms);
    EXPECT_EQ(CountSince("C33", mark), 0u);

    rig_.prompts().answer = IPrompts::Answer::Ok;
    mark = rig_.Requests().size();
    rig_.console().close();
    EXPECT_FALSE(watcher.recording());
    EXPECT_EQ(CountSince("C33", mark), 2u) << "the page's Stop sequence";
    bool hotAirOn = true;
    rig_.bus().WithStation(0, [&](SimStation& s) { hotAirOn = s.State().channels[kSimHotAir].on; });
    EXPECT_FALSE(hotAirOn);
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].record.end, RunEnd::StoppedByUser);
    EXPECT_TRUE(runs[0].record.faults.isEmpty()) << runs[0].record.faults.join("; ").toStdString();
    EXPECT_TRUE(QFile::exists(runs[0].folder + "/report.pdf"));
}

// A stop signal mid-run: nothing is asked, the run is stopped as "Stop" does, its record
// finished, and the line told says whether the station answered the Stop sequence. A station
// that leaves the Stop unanswered is never said to be stopped; a second signal while the Stop
// waits for its answer is told and does not cut it short.
struct SignalStop {
    const char* name;
    bool stopUnanswered;  // the station says nothing to "C33"
    bool secondSignal;    // SIGINT once the first "C33" has gone out
    std::vector<const char*> told;
};

void PrintTo(const SignalStop& c, std::ostream* os) {
    *os << c.name;
}

class RunRecordsSignalClose : public RunRecordsOverTheLink,
                              public ::testing::WithParamInterface<SignalStop> {};

TEST_P(RunRecordsSignalClose, ASignalStopsTheRunWithoutAsking) {
    const SignalStop& c = GetParam();
    StartLongRun();
    RunWatcher& watcher = hook_->watcher();
    ASSERT_TRUE(watcher.recording());
    QStringList told;
    ConsoleSignalClose onSignal(rig_.console(), [&told](const QString& line) { told << line; });
    ASSERT_TRUE(onSignal.Watching());
    if (c.stopUnanswered) {
        rig_.bus().WithStation(0, [](SimStation& s) {
            SimFault silent{SimFaultKind::NoReply};
            silent.command = "C33";
            s.SetFault(silent);
        });
    }
    rig_.prompts().answer = IPrompts::Answer::Cancel;  // a question would keep the window open
    rig_.prompts().asked.clear();
    const size_t mark = rig_.Requests().size();
    QTimer second;
    if (c.secondSignal) {
        QObject::connect(&second, &QTimer::timeout, [&] {
            if (CountSince("C33", mark) > 0) {
                second.stop();
                std::raise(SIGINT);
            }
        });
        second.start(20);
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig_.console().closed(); }, 10s));

    EXPECT_TRUE(rig_.prompts().asked.empty());
    EXPECT_EQ(onSignal.signal(), SIGTERM);
    QStringList expected;
    for (const char* line : c.told) {
        expected << QString::fromLatin1(line);
    }
    EXPECT_EQ(told, expected);
    EXPECT_FALSE(watcher.recording());
    bool hotAirOn = true;
    rig_.bus().WithStation(0, [&](SimStation& s) { hotAirOn = s.State().channels[kSimHotAir].on; });
    if (c.stopUnanswered) {
        EXPECT_EQ(CountSince("C33", mark), 1u) << "the first of the Stop sequence, unanswered";
        EXPECT_TRUE(hotAirOn) << "the station never took the Stop";
    } else {
        EXPECT_EQ(CountSince("C33", mark), 2u) << "the page's Stop sequence";
        EXPECT_FALSE(hotAirOn);
    }
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].record.end, RunEnd::StoppedByUser) << "finished as on a Stop";
    EXPECT_TRUE(QFile::exists(runs[0].folder + "/report.pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Stop, RunRecordsSignalClose,
    ::testing::Values(
        SignalStop{
            "Answered",
            false,
            false,
            {"zr_tool: SIGTERM: profile run stopped; the station answered the Stop sequence"}},
        SignalStop{"UnansweredSignalledTwice",
                   true,
                   true,
                   {"zr_tool: SIGINT: already stopping after SIGTERM: the stop under way goes on",
                    "zr_tool: SIGTERM: profile run: the Stop sequence was not answered: the "
                    "station may still be heating"}}),
    [](const ::testing::TestParamInfo<SignalStop>& info) { return std::string(info.param.name); });

// Hot air the station reports on without a run recorded (switched on from the operation page,
// say): a signal ends the process, so the Stop sequence goes out for it too.
TEST_F(RunRecordsOverTheLink, ASignalStopsHotAirLeftOnWithoutARun) {
    rig_.bus().WithStation(0, [](SimStation& s) { s.State().channels[kSimHotAir].on = true; });
    ASSERT_TRUE(
        ConsoleRig::WaitFor([&] { return container_->State().record.channelOn[2] != 0; }, 5s))
        << "the status polls show the hot air on";
    ASSERT_FALSE(hook_->watcher().recording());
    QStringList told;
    ConsoleSignalClose onSignal(rig_.console(), [&told](const QString& line) { told << line; });
    const size_t mark = rig_.Requests().size();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig_.console().closed(); }, 10s));
    EXPECT_EQ(told, QStringList{"zr_tool: SIGHUP: hot air stopped; the station answered the Stop "
                                "sequence"});
    EXPECT_EQ(CountSince("C33", mark), 2u);
    bool hotAirOn = true;
    rig_.bus().WithStation(0, [&](SimStation& s) { hotAirOn = s.State().channels[kSimHotAir].on; });
    EXPECT_FALSE(hotAirOn);
    EXPECT_TRUE(Runs().empty());
}

}  // namespace
