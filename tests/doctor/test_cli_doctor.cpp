// zr_cli --doctor run as a user runs it, judging the link it is given.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QUdpSocket>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "cli_run.h"
#include "free_udp_port.h"
#include "waiting_child.h"

namespace {

// Puts --doctor before the arguments and returns output and exit code. The tests below expect 0
// when no problem is found, 1 when one is, and 2 when the arguments are refused.
CliRun Doctor(const QStringList& arguments) {
    return RunCliProgram(QStringLiteral(ZR_CLI_PATH), QStringList{"--doctor"} + arguments);
}

TEST(CliDoctor, JudgesTheLinkNamedAndShowsTheRestAsInformation) {
    const CliRun usb = Doctor({"--usb"});
    EXPECT_TRUE(usb.out.startsWith("Checked for: the USB link")) << usb.out.toStdString();
    // No station is plugged in here: the USB link meant makes that the problem.
    EXPECT_TRUE(usb.out.contains("  PROBLEM: no station on USB")) << usb.out.toStdString();
    EXPECT_EQ(usb.exitCode, 1);

    // With a serial port meant, the missing USB station that was a problem above drops to a note.
    const CliRun serial = Doctor({"--serial", "/dev/ttyZRNOPE0"});
    EXPECT_TRUE(serial.out.contains("  PROBLEM: /dev/ttyZRNOPE0: no such device"))
        << serial.out.toStdString();
    EXPECT_TRUE(serial.out.contains("  note: no station on USB")) << serial.out.toStdString();
    EXPECT_EQ(serial.exitCode, 1);
    // Every problem line is about the port named.
    for (const QString& line : serial.out.split('\n')) {
        if (line.contains("PROBLEM")) {
            EXPECT_TRUE(line.contains("/dev/ttyZRNOPE0")) << line.toStdString();
        }
    }

    const CliRun both = Doctor({"--usb", "--serial", "/dev/ttyS0"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_TRUE(both.err.contains("exclude each other")) << both.err.toStdString();
}

TEST(CliDoctor, NamesTheProgramHoldingTheLocalPortAndTheStationsSubnet) {
    // A port picked at run time keeps the test independent of who uses 7500 on this machine; 0
    // means none was found.
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    // The holder lives in this test process, which is why the report has to name getpid().
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::AnyIPv4), port));

    const CliRun run = Doctor({"--udp", "127.0.0.1:7500", "--local-port", QString::number(port)});
    EXPECT_TRUE(run.out.contains(QStringLiteral("  PROBLEM: port %1 is taken by ").arg(port)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("(process %1, user ").arg(getpid())))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("  ok: the station 127.0.0.1 is on the subnet of lo (127."))
        << run.out.toStdString();
    EXPECT_EQ(run.exitCode, 1);

    // The same command after the release has to find the port free, which ties the first verdict
    // to the holder.
    holder.close();
    const CliRun free = Doctor({"--udp", "127.0.0.1:7500", "--local-port", QString::number(port)});
    EXPECT_TRUE(free.out.contains(QStringLiteral("  ok: port %1 is free").arg(port)))
        << free.out.toStdString();
}

// A simulated station on a pseudo-terminal: its program keeps both sides open and is the port's
// server; the doctor must not tell the user to close it.
TEST(CliDoctor, PseudoTerminalOfASimulatedStationIsFineToOpen) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling one. The other side can
    // be opened only after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // The child inherits the master and opens the slave itself. The descriptor is left open on
    // purpose, as it keeps the terminal in use.
    WaitingChild station([&] { (void)!open(ptsname(master), O_RDWR | O_NOCTTY); });
    // Drops this process's copy of the master, so that the child alone serves the terminal and its
    // pid is the one reported.
    close(master);

    const CliRun run = Doctor({"--serial", slave});
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("  ok: %1: a pseudo-terminal served by %2 (process %3")
                             .arg(slave, "test_cli_doctor")
                             .arg(station.Pid())))
        << run.out.toStdString();
    // Only lines about this terminal count: other ports of the machine may be in use and get that
    // advice.
    for (const QString& line : run.out.split('\n')) {
        if (line.contains(slave)) {
            EXPECT_FALSE(line.contains("close that program")) << line.toStdString();
        }
    }
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
}

// The link can be named by a bare word. The first run's exit code is not compared, since it
// depends on the network of the machine running the test.
TEST(CliDoctor, IsAskedAboutBroadcastsByName) {
    const CliRun run = Doctor({"ethernet_udp"});
    EXPECT_TRUE(run.out.startsWith("Checked for: ethernet_udp broadcasts"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\nNetwork\n")) << run.out.toStdString();

    const CliRun wrong = Doctor({"ethernet"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("--doctor takes")) << wrong.err.toStdString();
}

}  // namespace
