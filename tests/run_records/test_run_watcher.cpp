// The watcher follows a run from the station state the replies leave: when it starts, which
// samples it takes, and how it says the run ended.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "run_watcher.h"
#include "station_state.h"

namespace {

// Feeds a RunWatcher a scripted conversation and checks what it hands to the host's finished
// callback. Script owns the StationState: a step first changes that state, as an accepted reply
// would, and then passes the reply on, because the watcher looks for its changes there. A run
// normally goes from the press, through hot air coming on, to the D2 reply that opens the record;
// samples follow until the total time, hot air off, a stop or a lost connection closes it. Each
// table case plays one such course against a fresh watcher.
constexpr int kHotAir = 2;

// Time stands still unless a case moves it, so a decision based on elapsed time comes out the same
// on each run.
class ManualClock final : public IClock {
  public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 5), QTime(8, 0, 0)};
};

// A station whose replies the test scripts; profile 2 is 5 s to 150, 5 s to 200 (10 s).
class Script {
  public:
    Script(RunWatcher& w, ManualClock& c) : clock(c), w_(w) {
        state.portOpen = 1;
        state.record.profilePointCount = 2;
        state.record.profileTotalTime = 10;
        state.record.profileTime[0] = 5;
        state.record.profileTime[1] = 5;
        state.record.profileTemp[0] = 150;
        state.record.profileTemp[1] = 200;
    }
    void Reply(char group, char sub, char answer = 'P') {
        const uint8_t bytes[] = {0,
                                 static_cast<uint8_t>(answer),
                                 static_cast<uint8_t>(group),
                                 static_cast<uint8_t>(sub),
                                 0,
                                 0,
                                 0};
        w_.OnReply(state, bytes);
    }
    // The run sequence as the page sends it: C23, C23, CD202.
    void Start(int number = 2) {
        w_.OnRunPressed(state, number);
        state.record.channelOn[kHotAir] = 1;
        Reply('2', '3');
        Reply('2', '3');
        state.record.profileNumber = number;
        state.record.runSampleCount = 0;
        Reply('D', '2');
    }
    // A run status of `tenths` as the decoding leaves it: the trace keeps its whole seconds.
    void SampleAt(int tenths, int temp) {
        state.record.runTimeTenths = tenths;
        Sample(tenths / 10, temp);
    }
    // A run status the runner accepted at time t.
    void Sample(int t, int temp) {
        auto& r = state.record;
        r.runTimes[static_cast<size_t>(r.runSampleCount)] = t;
        r.runTemps[static_cast<size_t>(r.runSampleCount)] = temp;
        r.runAir = 50;
        ++r.runSampleCount;
        Reply('1', 'H');
    }

    StationState state;
    // The same clock the host points to, so a case that moves s.clock.now moves the watcher's time
    // too.
    ManualClock& clock;

  private:
    RunWatcher& w_;
};

// One course of events and the record it should leave. The function must bring the run to its end
// itself, because the test then expects the watcher to be idle.
struct EndCase {
    std::string name;
    std::function<void(Script&, RunWatcher&)> run;
    // False means neither a finished callback nor a folder on disk; end and samples are then not
    // looked at.
    bool recorded = true;
    RunEnd end = RunEnd::Completed;
    size_t samples = 0;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class RunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, AreToldApart) {
    QTemporaryDir dir;
    std::vector<RunRecord> finished;
    RunRecordHost host;
    host.station = [] {
        RunStation s;
        s.model = QStringLiteral("7640");
        return s;
    };
    host.folder = [&] { return dir.path(); };
    ManualClock clock;
    host.clock = &clock;
    host.hotAirOffEnds = RunEnd::StoppedByPageSwitch;  // as the console has it
    host.finished = [&](const RunWriter& w) { finished.push_back(w.record()); };
    RunWatcher watcher(host);
    Script script(watcher, clock);

    const EndCase& c = GetParam();
    c.run(script, watcher);
    EXPECT_FALSE(watcher.recording());
    if (!c.recorded) {
        EXPECT_TRUE(finished.empty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("runs")));
        return;
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].end, c.end);
    EXPECT_EQ(finished[0].samples.size(), c.samples);
    EXPECT_EQ(finished[0].points.size(), 2u);
    EXPECT_EQ(finished[0].profileNumber, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Watcher, RunEnds,
    ::testing::Values(
        EndCase{"CompletedAtTheTotalTime",
                [](Script& s, RunWatcher&) {
                    s.Start();
                    for (int t = 1; t <= 10; ++t) {
                        s.Sample(t, 100 + 10 * t);
                    }
                    s.Sample(10, 200);  // after the end: not taken
                },
                true, RunEnd::Completed, 10},
        EndCase{"HotAirOffEarlyIsTheStation",
                [](Script& s, RunWatcher&) {
                    s.Start();
                    s.Sample(1, 110);
                    s.Sample(2, 120);
                    s.state.record.channelOn[kHotAir] = 0;
                    s.Reply('1', '0');
                },
                true, RunEnd::StoppedByStation, 2},
        EndCase{"HotAirOffAtTheEndIsCompleted",
                [](Script& s, RunWatcher&) {
                    s.Start();
                    for (int t = 1; t <= 8; ++t) {
                        s.Sample(t, 100 + 10 * t);
                    }
                    s.state.record.channelOn[kHotAir] = 0;
                    s.Reply('1', 'H');  // no new sample, the station is off
                },
                true, RunEnd::Completed, 8},
        // Away from the runner page no trace comes in; the station's time still counts.
        EndCase{"HotAirOffAfterTheProfileTimeIsCompleted",
                [](Script& s, RunWatcher&) {
                    s.Start();
                    s.Sample(1, 110);
                    s.Sample(2, 120);
                    s.clock.now = s.clock.now.addSecs(11);
                    s.state.record.channelOn[kHotAir] = 0;
                    s.Reply('1', '0');
                },
                true, RunEnd::Completed, 2},
        EndCase{"StopPressed",
                [](Script& s, RunWatcher& w) {
                    s.Start();
                    s.Sample(1, 110);
                    w.OnStopPressed(s.state);
                    s.Sample(2, 120);
                },
                true, RunEnd::StoppedByUser, 1},
        EndCase{"ConnectionLostMidRun",
                [](Script& s, RunWatcher& w) {
                    s.Start();
                    s.Sample(1, 110);
                    s.Sample(2, 120);
                    s.Sample(3, 130);
                    w.OnConnectionLost();
                },
                true, RunEnd::ConnectionLost, 3},
        // Every page switch of the 7640 sends "C33" first.
        EndCase{"APageSwitchMidRunIsTheConsoles",
                [](Script& s, RunWatcher&) {
                    s.Start();
                    s.Sample(1, 110);
                    s.Reply('3', '3');
                    s.Sample(2, 120);
                },
                true, RunEnd::StoppedByPageSwitch, 1},
        EndCase{"EndedByTheProgramBeforeItsStop",
                [](Script& s, RunWatcher& w) {
                    s.Start();
                    s.Sample(1, 110);
                    w.OnStoppedBy(RunEnd::StoppedByProgram, QStringLiteral("no progress"));
                    s.Reply('3', '3');  // its Stop's reply
                },
                true, RunEnd::StoppedByProgram, 1},
        EndCase{"AStatusTheRunnerDidNotAcceptIsNoSample",
                [](Script& s, RunWatcher& w) {
                    s.Start();
                    s.Sample(1, 110);
                    s.Reply('1', 'H');  // count unchanged
                    w.OnStopPressed(s.state);
                },
                true, RunEnd::StoppedByUser, 1},
        EndCase{"RefusedRunIsNoRecord",
                [](Script& s, RunWatcher& w) {
                    w.OnRunPressed(s.state, 2);
                    s.Reply('2', '3', 'N');
                    s.state.record.profileNumber = 2;
                    s.Reply('D', '2');  // a later read of the editor, not the run's
                },
                false},
        EndCase{"HotAirAlreadyOnIsNoRun",
                [](Script& s, RunWatcher& w) {
                    s.state.record.channelOn[kHotAir] = 1;
                    w.OnRunPressed(s.state, 2);
                    s.state.record.profileNumber = 2;
                    s.Reply('D', '2');
                },
                false},
        EndCase{"PortClosedIsNoRun",
                [](Script& s, RunWatcher& w) {
                    s.state.portOpen = 0;
                    w.OnRunPressed(s.state, 2);
                    s.state.record.profileNumber = 2;
                    s.Reply('D', '2');
                },
                false},
        EndCase{"EmptyProfileIsNoRecord",
                [](Script& s, RunWatcher&) {
                    s.state.record.profilePointCount = 0;
                    s.Start();
                    s.Sample(1, 30);
                },
                false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// The station's texts are read once per connection for the record, unless the "sys set" page
// has read them; replies that come after the record began fill it in.
TEST(RunWatcher, ReadsTheStationsTextsOncePerConnection) {
    QTemporaryDir dir;
    int reads = 0;
    std::vector<RunRecord> finished;
    RunRecordHost host;
    host.folder = [&] { return dir.path(); };
    ManualClock clock;
    host.clock = &clock;
    host.readIdentity = [&] { ++reads; };
    host.finished = [&](const RunWriter& w) { finished.push_back(w.record()); };
    RunWatcher watcher(host);
    Script script(watcher, clock);

    script.Start();
    ASSERT_TRUE(watcher.recording());
    EXPECT_EQ(reads, 1);
    script.state.versionText = QStringLiteral("V3.10");
    script.Reply('S', '1');
    script.state.serialText = QStringLiteral("SN-7");
    script.Reply('S', '2');
    watcher.OnStopPressed(script.state);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].station.version, "V3.10");
    EXPECT_EQ(finished[0].station.serial, "SN-7");
    EXPECT_EQ(RunEndWords(finished[0]), "stopped by the user");

    script.state.record.channelOn[kHotAir] = 0;
    script.Start();
    EXPECT_EQ(reads, 1) << "known on this connection";
    watcher.OnConnectionLost();
    script.state.record.channelOn[kHotAir] = 0;
    script.Start();
    EXPECT_EQ(reads, 2) << "a new connection may reach another station";
}

// A run someone else started (the gateway sees the hot air on) is followed from its profile
// reply and kept in memory only: no folder, no report.
TEST(RunWatcher, ARunSeenGoingIsFollowedInMemory) {
    QTemporaryDir dir;
    std::vector<RunRecord> finished;
    RunRecordHost host;
    host.folder = [&] { return dir.path(); };
    ManualClock clock;
    host.clock = &clock;
    host.keepFiles = false;
    host.finished = [&](const RunWriter& w) {
        EXPECT_TRUE(w.folder().isEmpty());
        finished.push_back(w.record());
    };
    RunWatcher watcher(host);
    Script script(watcher, clock);

    script.state.record.channelOn[kHotAir] = 1;
    // A second before the clock's time, so the check on started can tell the time passed in from
    // the time of the D2 reply.
    const QDateTime seen = clock.now.addSecs(-1);
    // Unlike a press, this accepts hot air that is already on, and no C23 replies are needed
    // before the profile reply.
    watcher.OnRunSeen(2, seen);
    script.state.record.profileNumber = 2;
    script.Reply('D', '2');
    ASSERT_TRUE(watcher.recording());
    for (int t = 1; t <= 10; ++t) {
        script.Sample(t, 100 + 10 * t);
    }
    EXPECT_FALSE(watcher.recording());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].end, RunEnd::Completed);
    EXPECT_EQ(finished[0].started, seen);
    EXPECT_EQ(finished[0].samples.size(), 10u);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("runs")));
}

// Every sample keeps the run time in tenths of the status it came from (the trace keeps whole
// seconds), and every record gets an id of its own when it starts.
TEST(RunWatcher, SamplesKeepTheStationsTenthsAndEachRecordItsOwnId) {
    std::vector<RunRecord> finished;
    RunRecordHost host;
    ManualClock clock;
    host.clock = &clock;
    host.keepFiles = false;
    host.finished = [&](const RunWriter& w) { finished.push_back(w.record()); };
    RunWatcher watcher(host);
    Script script(watcher, clock);

    script.Start();
    ASSERT_TRUE(watcher.recording());
    script.SampleAt(15, 110);
    script.SampleAt(27, 120);
    script.state.record.runTimeTenths = 27;  // a status from before the one the trace took
    script.Sample(4, 130);
    script.SampleAt(95, 190);  // 9.5 s of 10: not yet the end
    EXPECT_TRUE(watcher.recording());
    script.SampleAt(102, 200);
    EXPECT_FALSE(watcher.recording());
    ASSERT_EQ(finished.size(), 1u);
    std::vector<int> tenths;
    for (const RunSample& sample : finished[0].samples) {
        tenths.push_back(sample.tenths);
    }
    EXPECT_EQ(tenths, (std::vector<int>{15, 27, -1, 95, 102}));
    EXPECT_EQ(finished[0].samples[3].time, 9);
    EXPECT_EQ(finished[0].end, RunEnd::Completed);

    script.state.record.channelOn[kHotAir] = 0;
    script.Start();
    watcher.OnStopPressed(script.state);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished[0].id.isEmpty());
    EXPECT_FALSE(finished[1].id.isEmpty());
    EXPECT_NE(finished[0].id, finished[1].id);
}

}  // namespace
