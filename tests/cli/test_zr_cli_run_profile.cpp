// zr_cli --run-profile against the simulated 7640 on a pseudo-terminal: it enters profile mode
// as the "profile" page does, a run that follows its profile exits 0, one that lags exits 6;
// every other ending (a stop signal, a missed reply, a record it cannot write) sends the Stop
// sequence and leaves the hot air off, and the record says who ended the run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <thread>

#include "cli_run.h"
#include "pty_server.h"
#include "read_only_folder.h"
#include "request_log.h"
#include "sim_bus.h"
#include "sim_station.h"

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh fixture: a simulated 7640 at address 0, a pseudo-terminal leading to it
// and a temporary folder. The tests start the real zr_cli as a child process and compare what it
// printed with what the station received, the state it ended in and the summary in the run folder.
class ZrCliRunProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // A quick heater, profile mode off as the station starts, profile 3: 4 s to 110, 4 s
        // held.
        ASSERT_TRUE(bus.AddStation(7640, 0, SimRates{200.0, 3.0}));
        // A record that falls back from its folder stays in the test's folder too.
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        std::string error;
        auto log = RequestLog::Open(dir.filePath("requests.log").toStdString(), &error);
        ASSERT_NE(log, nullptr) << error;
        bus.SetRequestLog(std::move(log));
        // Profile numbers start at 1 and the array at 0, so profiles[2] is the one run with
        // "--run-profile 3". Its two points make a run of 8 s, short enough to be awaited to its
        // end.
        Change([](SimStationState& s) {
            SimProfile& p = s.profiles[2];
            p.count = 2;
            p.points[0] = {4, 110, 50};
            p.points[1] = {4, 110, 60};
            SimProfile& slow = s.profiles[8];  // profile 9: 60 s
            slow.count = 1;
            slow.points[0] = {60, 150, 50};
        });
        // The server starts last: the station, its profiles and the request log must be in place
        // before a client can send anything, or the first commands would be missing from the log.
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    // The commands the station received, in order.
    QStringList Requests() const {
        // The log holds one JSON object per line. It is read anew from disk at each call, so a
        // test can take its size as a mark and later look only at what came after. A log that
        // cannot be opened gives an empty list.
        QFile f(dir.filePath("requests.log"));
        QStringList commands;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    commands << QJsonDocument::fromJson(line).object()["command"].toString();
                }
            }
        }
        return commands;
    }
    bool HotAirOn() {
        // Starts as true so that a callback that is not run cannot pass for hot air that is off:
        // the tests expect false here.
        bool on = true;
        bus.WithStation(0, [&](SimStation& s) { on = s.State().channels[kSimHotAir].on; });
        return on;
    }
    // Starts zr_cli on profile 9 (60 s) and waits until the station runs it a few polls.
    bool StartLongRun(QProcess& cli, const std::function<void()>& childSetup = {}) {
        // The modifier runs in the child between fork and exec, so it has to be set before start()
        // and changes the zr_cli process, not the test.
        if (childSetup) {
            cli.setChildProcessModifier(childSetup);
        }
        cli.start(ZR_CLI_PATH, Arguments({"--run-profile", "9"}));
        if (!cli.waitForStarted()) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (!Running() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(2500ms);  // a few status polls into the run
        // Asked again after the pause, so a run that broke off in its first seconds fails the
        // caller's ASSERT instead of being taken for one under way.
        return Running();
    }

    QStringList Arguments(const QStringList& more) const {
        // The caller's options go last. The port's path stays at index 1, which
        // TwoRunsStartedAtOnceBothGetTheirFolders relies on to swap it for another port.
        return QStringList{"--serial",        QString::fromStdString(server.SlavePath()),
                           "--model",         "7640",
                           "--record-folder", dir.path()} +
               more;
    }
    void Change(const std::function<void(SimStationState&)>& edit) {
        bus.WithStation(0, [&](SimStation& s) { edit(s.State()); });
    }
    bool Running() {
        bool running = false;
        bus.WithStation(0, [&](SimStation& s) { running = s.State().runActive; });
        return running;
    }
    QJsonObject OnlySummary() const {
        const QDir runs(dir.filePath("runs"));
        const QStringList folders = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // EXPECT and not ASSERT, because an ASSERT can only return from a void function. With no
        // folder an empty object is returned, whose absent fields read as "", 0 or false and fail
        // the caller's checks for set values.
        EXPECT_EQ(folders.size(), 1);
        if (folders.isEmpty()) {
            return {};
        }
        QFile f(runs.filePath(folders.front() + "/summary.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QFile::exists(runs.filePath(folders.front() + "/report.pdf")));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Order matters: members are destroyed from the last to the first, so the server goes before
    // the bus it refers to, and the folder with the log goes last.
    QTemporaryDir dir;
    SimBus bus;
    PtyServer server{bus};
};

TEST_F(ZrCliRunProfile, AFollowedRunPassesWithExitZero) {
    const CliRun run =
        RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "3", "--note", "board 9"}));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("PASS: completed within +-10 C")) << run.out.toStdString();
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["run"]["end"].toString(), "completed");
    EXPECT_EQ(s["profile"]["number"].toInt(), 3);
    EXPECT_EQ(s["note"].toString(), "board 9");
    EXPECT_EQ(s["station"]["interface"].toString(), "RS232");
    EXPECT_FALSE(s["station"]["serial"].toString().isEmpty());
    EXPECT_FALSE(s["station"]["version"].toString().isEmpty());
    EXPECT_TRUE(s["verdict"]["pass"].toBool());
    EXPECT_TRUE(s["faults"].toArray().isEmpty());
    // Profile mode first, as the "profile" page enters it, then the choice and the run.
    const QStringList sent = Requests();
    const qsizetype on = sent.indexOf("C23");
    // indexOf() gives -1 for a command that was not sent, so the lower bounds here and below also
    // catch an absent C23 or C441. The second one keeps mode - 2 from going negative as well.
    ASSERT_GE(on, 3) << sent.join(' ').toStdString();
    const qsizetype mode = sent.indexOf("C441");
    ASSERT_GE(mode, 2);
    EXPECT_EQ(sent.mid(mode - 2, 3), (QStringList{"C33", "C33", "C441"}));
    EXPECT_LT(mode, sent.indexOf("CD103"));
    EXPECT_LT(sent.indexOf("CD103"), on);
    EXPECT_FALSE(sent.mid(on).contains("C33")) << "a completed run needs no Stop";
}

TEST_F(ZrCliRunProfile, ALaggingRunFailsWithExitSix) {
    // The lag of 30 is set above the tolerance of 20 passed below, so the run is judged a failure
    // with exit status 6.
    Change([](SimStationState& s) { s.runLag = 30; });
    const CliRun run =
        RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "3", "--tolerance", "20"}));
    ASSERT_EQ(run.exitCode, 6) << run.out.toStdString() << run.err.toStdString();
    // From the first point's 4 s on, at the tenth the station reported.
    EXPECT_TRUE(run.out.contains(QRegularExpression(R"(FAIL: outside \+-20 C from 4(\.\d)? s)")))
        << run.out.toStdString();
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["judging"]["tolerance"].toInt(), 20);
}

// One stop signal and what the run must say about it: name is the text expected in the output and
// also names the test, end and endText are the exact values of the summary's fields.
struct StopSignal {
    int signal;
    const char* name;
    const char* end;
    const char* endText;
};

class ZrCliRunStopSignal : public ZrCliRunProfile,
                           public ::testing::WithParamInterface<StopSignal> {};

TEST_P(ZrCliRunStopSignal, SendsTheStopSequenceAndSaysWhoStopped) {
    const StopSignal& p = GetParam();
    QProcess cli;
    ASSERT_TRUE(StartLongRun(cli));
    // Entering profile mode already sends C33 twice, so the count of the Stop sequence has to
    // begin here: over the whole log it would be 4 instead of 2.
    const qsizetype before = Requests().size();
    ::kill(static_cast<pid_t>(cli.processId()), p.signal);
    ASSERT_TRUE(cli.waitForFinished(15000));
    // A process killed by the signal would give CrashExit. NormalExit shows that zr_cli caught it
    // and went through its own ending.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    EXPECT_EQ(cli.exitCode(), 6) << out.toStdString() << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("stopping the run (%1): sending the Stop sequence "
                                            "C33, C33")
                                 .arg(p.name)))
        << out.toStdString();
    EXPECT_TRUE(out.contains("stopped: the station reports the hot air off")) << out.toStdString();
    EXPECT_EQ(Requests().mid(before).filter(QRegularExpression("^C33$")).size(), 2);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(HotAirOn());
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["run"]["end"].toString(), p.end);
    EXPECT_EQ(s["run"]["endText"].toString(), p.endText);
    EXPECT_GE(s["run"]["samples"].toInt(), 1);
}

// Of the three, only SIGINT is put down to the user; SIGTERM and SIGHUP are recorded as stops by
// zr_cli. The last argument names each test after its signal.
INSTANTIATE_TEST_SUITE_P(
    Signals, ZrCliRunStopSignal,
    ::testing::Values(
        StopSignal{SIGINT, "SIGINT", "stopped-by-user", "stopped by the user: SIGINT"},
        StopSignal{SIGTERM, "SIGTERM", "stopped-by-zr_cli", "stopped by zr_cli: SIGTERM"},
        StopSignal{SIGHUP, "SIGHUP", "stopped-by-zr_cli", "stopped by zr_cli: SIGHUP"}),
    [](const ::testing::TestParamInfo<StopSignal>& info) { return info.param.name; });

// One reply lost mid-run: zr_cli does not leave the station heating unwatched.
TEST_F(ZrCliRunProfile, AMissedReplyMidRunEndsWithTheStopSequence) {
    QProcess cli;
    ASSERT_TRUE(StartLongRun(cli));
    const qsizetype before = Requests().size();
    // The 1 limits the fault to one reply, so the link works again when the Stop sequence is sent,
    // and its two C33 and the hot air being off can be checked.
    bus.WithStation(0, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply, 1}); });
    ASSERT_TRUE(cli.waitForFinished(15000));
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 6) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains("stopping the run (missed reply to C1H): sending the Stop sequence"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("stopped: the station reports the hot air off")) << out.toStdString();
    const QStringList after = Requests().mid(before);
    EXPECT_EQ(after.filter(QRegularExpression("^C33$")).size(), 2) << after.join(' ').toStdString();
    EXPECT_FALSE(HotAirOn());
    EXPECT_FALSE(Running());
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["run"]["endText"].toString(), "stopped by zr_cli: missed reply to C1H");
    EXPECT_FALSE(s["verdict"]["pass"].toBool());
}

// A station that is gone for good: the Stop cannot be delivered, and zr_cli says what that
// leaves.
TEST_F(ZrCliRunProfile, AStopThatCannotBeDeliveredSaysTheStationMayStillBeHeating) {
    QProcess cli;
    ASSERT_TRUE(StartLongRun(cli));
    // With no count the fault stays, so the commands of the Stop sequence get no reply either.
    bus.WithStation(0, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    ASSERT_TRUE(cli.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    EXPECT_EQ(cli.exitCode(), 6) << err.toStdString();
    EXPECT_TRUE(
        err.contains("the Stop sequence could not be delivered: the station may still be "
                     "heating"))
        << err.toStdString();
}

// The run folder turns read-only mid-run: said at once, the run is stopped, the verdict is
// "record incomplete" and the exit status 6.
TEST_F(ZrCliRunProfile, ARecordFolderMadeReadOnlyMidRunGivesExitSix) {
    QProcess cli;
    // A process run as root may write in spite of the mode bits, so the child's setup has to take
    // that override away before zr_cli starts.
    ASSERT_TRUE(StartLongRun(cli, [] { ReadOnlyFolder::DropWriteOverrideForChild(); }));
    const QStringList folders =
        QDir(dir.filePath("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QString folder = dir.filePath("runs/" + folders.front());
    QString out;
    QString err;
    {
        ReadOnlyFolder readOnly(folder);
        // The folder's mode only governs creating, renaming and removing entries, so the samples
        // file needs a mode of its own to refuse an append. A descriptor already open would keep
        // its write access; the error expected below depends on zr_cli opening the file again to
        // append.
        QFile::setPermissions(folder + "/samples.csv", QFileDevice::ReadOwner);
        ASSERT_TRUE(cli.waitForFinished(20000));
        out = QString::fromLocal8Bit(cli.readAllStandardOutput());
        err = QString::fromLocal8Bit(cli.readAllStandardError());
    }
    EXPECT_EQ(cli.exitCode(), 6) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains("run record: cannot append to")) << err.toStdString();
    EXPECT_TRUE(out.contains("stopping the run (record not written)")) << out.toStdString();
    EXPECT_TRUE(out.contains("FAIL: record incomplete: samples from")) << out.toStdString();
    EXPECT_FALSE(HotAirOn());
    EXPECT_FALSE(Running());
}

// Two stations run at the same moment into one record folder: each run gets its own folder
// (the second of a second with _2), and both records are whole.
TEST_F(ZrCliRunProfile, TwoRunsStartedAtOnceBothGetTheirFolders) {
    // The second station needs a bus and a pseudo-terminal of its own, and the same profile 3 as
    // in SetUp, so both runs take the same 8 s. Only the record folder is shared.
    SimBus otherBus;
    ASSERT_TRUE(otherBus.AddStation(7640, 0, SimRates{200.0, 3.0}));
    otherBus.WithStation(0, [](SimStation& st) {
        SimProfile& p = st.State().profiles[2];
        p.count = 2;
        p.points[0] = {4, 110, 50};
        p.points[1] = {4, 110, 60};
    });
    PtyServer otherServer{otherBus};
    std::string error;
    ASSERT_TRUE(otherServer.Start(&error)) << error;
    QStringList otherArgs = Arguments({"--run-profile", "3"});
    otherArgs[1] = QString::fromStdString(otherServer.SlavePath());
    QProcess first;
    QProcess second;
    // Both are started before either is waited for, so that they compete for a folder name. The
    // second goes on running while the first is awaited.
    first.start(ZR_CLI_PATH, Arguments({"--run-profile", "3"}));
    second.start(ZR_CLI_PATH, otherArgs);
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    const QDir runs(dir.filePath("runs"));
    const QStringList folders = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 2) << folders.join(' ').toStdString();
    for (const QString& f : folders) {
        QFile summary(runs.filePath(f + "/summary.json"));
        ASSERT_TRUE(summary.open(QIODevice::ReadOnly)) << f.toStdString();
        const QJsonObject s = QJsonDocument::fromJson(summary.readAll()).object();
        EXPECT_TRUE(s["verdict"]["pass"].toBool()) << f.toStdString();
    }
}

TEST_F(ZrCliRunProfile, AnEmptyProfileIsNotRun) {
    const CliRun run = RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "5"}));
    EXPECT_EQ(run.exitCode, 3) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("profile 5 is empty")) << run.out.toStdString();
    EXPECT_FALSE(HotAirOn());
    EXPECT_FALSE(Requests().contains("C23"));
    EXPECT_FALSE(QDir(dir.filePath("runs")).exists());
}

// Another model at the address gets only the read-only queries: no profile mode, no Stop that
// it would take as a command of its own.
TEST_F(ZrCliRunProfile, AStationOfAnotherModelGetsNothingButItsIdentity) {
    ASSERT_TRUE(bus.AddStation(3480, 1));
    const CliRun run =
        RunCliProgram(ZR_CLI_PATH, Arguments({"--address", "1", "--run-profile", "3"}));
    EXPECT_EQ(run.exitCode, 3) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("is not a 7640's")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("heating")) << run.err.toStdString();
    // The log covers both addresses, so this exact list also shows that nothing reached the 7640
    // at address 0.
    EXPECT_EQ(Requests(), (QStringList{"CS1", "CS2"}));
    EXPECT_FALSE(QDir(dir.filePath("runs")).exists());
}

TEST_F(ZrCliRunProfile, RunOptionsAreChecked) {
    struct Case {
        QStringList args;
        const char* error;
    };
    // Each set breaks one rule: a number just past 25, a model other than the 7640, a run option
    // without a run, a COMMAND beside a run. The port is /dev/null, as the arguments are to be
    // refused with status 2 before a station is needed.
    const Case cases[] = {
        {{"--serial", "/dev/null", "--run-profile", "26", "--model", "7640"},
         "--run-profile must be 1..25: 26"},
        {{"--serial", "/dev/null", "--run-profile", "2", "--model", "3480"},
         "--run-profile needs --model 7640"},
        {{"--serial", "/dev/null", "--note", "x", "C10"},
         "--tolerance, --threshold, --note and --record-folder go with --run-profile"},
        {{"--serial", "/dev/null", "--model", "7640", "--run-profile", "2", "C10"},
         "--run-profile goes with no COMMAND and no settings run"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCliProgram(ZR_CLI_PATH, c.args);
        EXPECT_EQ(run.exitCode, 2) << c.error;
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    }
}

}  // namespace

// The Qt application object has to exist for as long as the tests run. No event loop is started;
// waitForStarted() and waitForFinished() work without one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
