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

class ZrToolSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(ZrToolSignal, ClosesAndExitsWith128PlusTheSignal) {
    const Ending& ending = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ZR_TOOL_PATH), {QStringLiteral("--demo")});
    ASSERT_TRUE(tool.waitForStarted(5000));

    // The window is up and watching once the process catches the signal.
    const auto bound = std::chrono::steady_clock::now() + 15s;
    while (!Catches(tool.processId(), ending.signal) && tool.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(Catches(tool.processId(), ending.signal))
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

INSTANTIATE_TEST_SUITE_P(Signals, ZrToolSignal,
                         ::testing::Values(Ending{SIGTERM, "SIGTERM"}, Ending{SIGINT, "SIGINT"},
                                           Ending{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
