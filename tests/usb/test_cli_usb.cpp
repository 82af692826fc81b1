// zr_cli --usb: the commands over the simulated USB station in this process, and the program
// itself on this machine, where no station is plugged in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "cli_options.h"
#include "cli_usb_session.h"
#include "sim_bus.h"
#include "sim_hid_station.h"
#include "slow_kernel_station.h"

namespace {

// Most tests parse a command line and pass it to RunUsbCliSession with a simulated station, then
// compare the returned status and the two captured text streams. The station is handed in by
// reference, so a test can prepare it beforehand, change it during the run and inspect the reports
// it recorded afterwards. One test stops at option parsing, and one starts the built program as a
// child process and reads its exit code and standard error.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// When the options do not parse, no session starts: status keeps its initial -1, which no test
// expects from a session, and err holds the parser's message.
CliRun RunOver(SimHidStation& station, const QStringList& arguments) {
    CliOptions options;
    QString error;
    CliRun run;
    if (!ParseCliOptions(QStringList{"zr_cli"} + arguments, &options, &error)) {
        run.err = error;
        return run;
    }
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = RunUsbCliSession(options, station, out, err);
    return run;
}

TEST(CliUsb, RepliesOfAStationOnUsbArePrintedLineByLine) {
    SimBus bus;
    ASSERT_TRUE(bus.AddStation(3420, 5));
    SimHidStation station(bus);
    const CliRun run = RunOver(station, {"--usb", "--address", "5", "C10", "C9Z"});
    // One refused command is enough for status 3, although C10 before it was answered.
    EXPECT_EQ(run.status, 3) << "C9Z is refused: " << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    // The reply is printed as hex bytes: 05 is the station's address, and 50 31 30 is "P10" in
    // ASCII.
    EXPECT_TRUE(lines[0].startsWith("C10: 05 50 31 30 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("C9Z: refused 9Z: ")) << lines[1].toStdString();
    // Every request went out as whole 65-byte reports with id 0.
    for (const auto& report : station.OutputReports()) {
        EXPECT_EQ(report.size(), 65u);
        EXPECT_EQ(report[0], 0);
    }

    // Nobody at address 6: the wait for the reply runs out.
    const CliRun silent = RunOver(station, {"--usb", "--address", "6", "C10"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.out, "C10: read fail: timeout. check connect or address\n");
}

TEST(CliUsb, AStationUnpluggedMidRunStopsTheRunWithOneLine) {
    SimBus bus;
    ASSERT_TRUE(bus.AddStation(3420, 0));
    SimHidStation station(bus);
    // Pulled out once the station has answered its first request.
    std::promise<void> answered;
    // The tap can run for more than one reply, but a promise accepts only one value and a second
    // set_value would throw. The exchange lets just the first reply through.
    bool first = true;
    bus.SetReplyTap([&](int, const ReplyWire&) {
        if (std::exchange(first, false)) {
            answered.set_value();
        }
    });
    // RunOver blocks this thread until the session ends, so the unplugging has to come from
    // another one.
    std::thread puller([&] {
        answered.get_future().wait();
        station.Unplug();
    });
    const CliRun run = RunOver(station, {"--usb", "--timeout", "1", "C10", "C10", "C10", "C10"});
    // Joined before any ASSERT can return from the test: destroying a thread that is still
    // joinable ends the process, and the thread uses locals of this function.
    puller.join();
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "C10: the station was unplugged") << run.out.toStdString();
    // Four commands were given, but at most the first one's result and the unplugged line may
    // appear; the commands left over print nothing.
    EXPECT_LE(lines.size(), 2);
    EXPECT_FALSE(run.out.contains("read fail")) << run.out.toStdString();
}

TEST(CliUsb, AStationThatCannotBeOpenedSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(SimHidStation&)> setup;
        const char* says;
    };
    const Case cases[] = {
        {"absent", [](SimHidStation& s) { s.Unplug(); }, "no USB station found"},
        {"no permission", [](SimHidStation& s) { s.SetPermissionDenied(true); },
         "70-zr-tool-station.rules"},
        {"other report size", [](SimHidStation& s) { s.SetOutputReportLength(9); },
         "not its 65-byte reports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBus bus;
        bus.AddStation(3480, 0);
        SimHidStation station(bus);
        // The fault is set before the session starts, so it is met while opening. The reason then
        // goes to err, with nothing in out and no report sent.
        c.setup(station);
        const CliRun run = RunOver(station, {"--usb", "C10"});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(station.OutputReports().empty());
    }
}

// A report the kernel still holds when the exchange ends may yet reach the station: the line
// says so instead of a plain failure. One the kernel let go within the bound is a plain time-out.
TEST(CliUsb, AReportLeftInTheKernelIsNotAPlainFailure) {
    const QString timeout = "C10: read fail: timeout. check connect or address";
    for (const KernelHoldCase& c : kKernelHoldCases) {
        SCOPED_TRACE(c.name);
        SlowKernelStation station(c.kernelDelay, 65);
        CliOptions options;
        QString error;
        ASSERT_TRUE(
            ParseCliOptions({"zr_cli", "--usb", "--timeout", "1", "C10"}, &options, &error));
        CliRun run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        // RunOver passes no device callback, so the session is called directly here to shorten the
        // device's second and its bound on kernel writes.
        run.status = RunUsbCliSession(options, station, out, err, [](HidDevice& device) {
            device.SetSecondLength(kKernelHoldSecond);
            device.SetKernelWriteBound(kKernelHoldBound);
        });
        EXPECT_EQ(run.status, 1);
        // The whole output is compared, so the extra words must appear when the report may still
        // arrive and must be missing when it may not.
        EXPECT_EQ(run.out, (c.mayStillArrive ? timeout + kMayStillReach : timeout) + "\n");
    }
}

TEST(CliUsb, OptionsRefuseSerialAndUsbTogether) {
    CliOptions options;
    QString error;
    EXPECT_FALSE(
        ParseCliOptions({"zr_cli", "--usb", "--serial", "/dev/null", "C10"}, &options, &error));
    EXPECT_TRUE(error.contains("exclude")) << error.toStdString();
    // Naming neither interface is refused too, so --usb or --serial has to be chosen explicitly.
    EXPECT_FALSE(ParseCliOptions({"zr_cli", "C10"}, &options, &error));
    EXPECT_TRUE(ParseCliOptions({"zr_cli", "--usb", "C10"}, &options, &error));
    EXPECT_TRUE(options.usb);
}

// Through hidapi on this machine, which has no station: the program says so and exits 1.
TEST(CliUsb, ProgramWithoutAStationPlugged) {
    QProcess cli;
    cli.start(QStringLiteral(ZR_CLI_PATH), {"--usb", "C10"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    // This check comes before the expectations because they hold only on a machine without such a
    // device.
    if (err.contains("/dev/hidraw")) {
        GTEST_SKIP() << "a device with the station's ids is present: " << err.toStdString();
    }
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(err.contains("no USB station found")) << err.toStdString();
}

}  // namespace

// QProcess needs an application object, so app is created first and outlives all the tests.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
