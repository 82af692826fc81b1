// zr_cli --run-profile against the simulated 7640 on a pseudo-terminal: a run that follows its
// profile exits 0, one that lags exits 6, Ctrl-C stops the station's run and the record says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <thread>

#include "cli_run.h"
#include "pty_server.h"
#include "sim_bus.h"
#include "sim_station.h"

namespace {

using namespace std::chrono_literals;

// Sets up a fresh simulated station at address 0 and a temporary folder for the records of each
// test. The program under test reaches the station only through the pseudo-terminal, while the
// test reads and changes its state directly on the bus.
class ZrCliRunProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // A quick heater, profile runs on, profile 3: 4 s to 110, 4 s held.
        ASSERT_TRUE(bus.AddStation(7640, 0, SimRates{200.0, 3.0}));
        // The array counts from 0 and the command line from 1, so index 2 is profile 3 and index 8
        // is profile 9. The two points of profile 3 make a run of 8 s.
        Change([](SimStationState& s) {
            s.profileMode = true;
            SimProfile& p = s.profiles[2];
            p.count = 2;
            p.points[0] = {4, 110, 50};
            p.points[1] = {4, 110, 60};
            SimProfile& slow = s.profiles[8];  // profile 9: 60 s
            slow.count = 1;
            slow.points[0] = {60, 150, 50};
        });
        std::string error;
        // The server starts last, when the station and its profiles are in place.
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    // The shared options come first and those of the test are appended, so a test names only what
    // it is about.
    QStringList Arguments(const QStringList& more) const {
        return QStringList{"--serial",        QString::fromStdString(server.SlavePath()),
                           "--model",         "7640",
                           "--record-folder", dir.path()} +
               more;
    }
    void Change(const std::function<void(SimStationState&)>& edit) {
        bus.WithStation(0, [&](SimStation& s) { edit(s.State()); });
    }
    // Stays false if the bus has no station at address 0, because the callback that sets it is
    // then not run.
    bool Running() {
        bool running = false;
        bus.WithStation(0, [&](SimStation& s) { running = s.State().runActive; });
        return running;
    }
    // Expects exactly one run folder and returns its parsed summary. Googletest's ASSERT macros do
    // not work in a function that returns a value, so an empty list is caught by hand before
    // front() is called on it.
    QJsonObject OnlySummary() const {
        const QDir runs(dir.filePath("runs"));
        const QStringList folders = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(folders.size(), 1);
        if (folders.isEmpty()) {
            return {};
        }
        QFile f(runs.filePath(folders.front() + "/summary.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The report has to lie beside the summary; only its existence is checked.
        EXPECT_TRUE(QFile::exists(runs.filePath(folders.front() + "/report.pdf")));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QTemporaryDir dir;
    SimBus bus;
    // The server is declared after the bus it is built from, so it is constructed later and
    // destroyed earlier.
    PtyServer server{bus};
};

TEST_F(ZrCliRunProfile, AFollowedRunPassesWithExitZero) {
    const CliRun run =
        RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "3", "--note", "board 9"}));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // No tolerance is given on this command line, so the 10 C in the text is the default.
    EXPECT_TRUE(run.out.contains("PASS: completed within +-10 C")) << run.out.toStdString();
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["run"]["end"].toString(), "completed");
    EXPECT_EQ(s["profile"]["number"].toInt(), 3);
    EXPECT_EQ(s["note"].toString(), "board 9");
    EXPECT_EQ(s["station"]["interface"].toString(), "RS232");
    EXPECT_FALSE(s["station"]["serial"].toString().isEmpty());
    EXPECT_TRUE(s["verdict"]["pass"].toBool());
}

TEST_F(ZrCliRunProfile, ALaggingRunFailsWithExitSix) {
    // The lag of 30 is set above the tolerance of 20 given below. The failure is reported from 4
    // s, the time of the first profile point.
    Change([](SimStationState& s) { s.runLag = 30; });
    const CliRun run =
        RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "3", "--tolerance", "20"}));
    ASSERT_EQ(run.exitCode, 6) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("FAIL: outside +-20 C from 4 s")) << run.out.toStdString();
    const QJsonObject s = OnlySummary();
    // The tolerance from the command line has to be kept in the record, so a verdict can be
    // understood later.
    EXPECT_EQ(s["judging"]["tolerance"].toInt(), 20);
}

TEST_F(ZrCliRunProfile, CtrlCSendsTheStopSequence) {
    // The process is started directly, as the test has to send it a signal while it runs. Profile
    // 9 lasts 60 s and so cannot end by itself before that.
    QProcess cli;
    cli.start(ZR_CLI_PATH, Arguments({"--run-profile", "9"}));
    ASSERT_TRUE(cli.waitForStarted());
    const auto until = std::chrono::steady_clock::now() + 15s;
    // The wait ends when the station reports a run or after 15 s. The check behind the loop tells
    // the two apart.
    while (!Running() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(Running());
    std::this_thread::sleep_for(2500ms);  // a few status polls into the run
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    // A process killed by the signal would be reported as CrashExit, so a normal exit proves that
    // zr_cli handled it.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 6) << cli.readAllStandardError().toStdString();
    // The station itself has stopped, which shows that the stop was sent and not just noted in the
    // record.
    EXPECT_FALSE(Running());
    const QJsonObject s = OnlySummary();
    EXPECT_EQ(s["run"]["end"].toString(), "stopped-by-user");
    EXPECT_GE(s["run"]["samples"].toInt(), 1);
}

TEST_F(ZrCliRunProfile, AnEmptyProfileIsNotRun) {
    const CliRun run = RunCliProgram(ZR_CLI_PATH, Arguments({"--run-profile", "5"}));
    EXPECT_EQ(run.exitCode, 3) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("profile 5 is empty")) << run.out.toStdString();
    // Starts as true, so the check below fails if the station is not found and the callback does
    // not run.
    bool hotAir = true;
    bus.WithStation(0, [&](SimStation& s) { hotAir = s.State().channels[kSimHotAir].on; });
    EXPECT_FALSE(hotAir);
    // Not even the parent folder is made when the profile is refused.
    EXPECT_FALSE(QDir(dir.filePath("runs")).exists());
}

TEST_F(ZrCliRunProfile, RunOptionsAreChecked) {
    struct Case {
        QStringList args;
        const char* error;
    };
    // The cases are profile 26, one above the limit, a model without profile runs, a run option
    // without a run, and a run combined with a command.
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
