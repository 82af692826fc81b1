// zr_tool started as a user starts it (--demo, offscreen), ended by a stop signal: the watcher
// is wired into the program, which closes its window and exits with 128 + the signal.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Whether the process has a handler of its own for `signal` (the kernel's SigCgt mask).
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signal - 1) & 1u) != 0;
        }
    }
    return false;
}

struct Ending {
    int signal;
    const char* name;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

// zr_tool --demo, offscreen, with a home of its own; true once its window watches `signal`.
bool StartWatching(QProcess& tool, const QTemporaryDir& home, int signal) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ZR_TOOL_PATH), {QStringLiteral("--demo")});
    if (!tool.waitForStarted(5000)) {
        return false;
    }
    const auto bound = std::chrono::steady_clock::now() + 15s;
    while (!Catches(tool.processId(), signal) && tool.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(10ms);
    }
    return Catches(tool.processId(), signal);
}

class ZrToolSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(ZrToolSignal, ClosesAndExitsWith128PlusTheSignal) {
    const Ending& ending = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess tool;
    ASSERT_TRUE(StartWatching(tool, home, ending.signal))
        << "zr_tool never watched " << ending.name << ": "
        << tool.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), ending.signal), 0);
    ASSERT_TRUE(tool.waitForFinished(5000)) << "still running after " << ending.name;
    const std::string err = tool.readAllStandardError().toStdString();
    // Ended by its own return, not by the signal's default action.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(tool.exitCode(), 128 + ending.signal) << err;
    // Nothing was running: nothing to report as stopped.
    EXPECT_EQ(err.find("zr_tool: "), std::string::npos) << err;
}

// Ctrl-C on a pipeline ends the reader of zr_tool's stderr too: the line about the second
// signal then has nowhere to go, and that must not end the program (SIGPIPE) mid-stop.
TEST(ZrToolSignals, AStderrWithoutAReaderDoesNotEndTheStop) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess tool;
    QProcess reader;  // zr_tool 2>&1 | cat
    reader.setStandardOutputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardOutputProcess(&reader);
    reader.start(QStringLiteral("cat"), QStringList());
    ASSERT_TRUE(reader.waitForStarted(5000));
    ASSERT_TRUE(StartWatching(tool, home, SIGTERM));
    reader.kill();
    ASSERT_TRUE(reader.waitForFinished(5000));
    const auto pid = static_cast<pid_t>(tool.processId());
    // Sent at once, either may be handled first (each on a thread of its own); the other is
    // told on the stderr nobody reads.
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(tool.waitForFinished(5000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(tool.exitCode() == 128 + SIGINT || tool.exitCode() == 128 + SIGTERM)
        << "not the status of the first signal: " << tool.exitCode();
}

INSTANTIATE_TEST_SUITE_P(Signals, ZrToolSignal,
                         ::testing::Values(Ending{SIGTERM, "SIGTERM"}, Ending{SIGINT, "SIGINT"},
                                           Ending{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
