// zr_cli --udp run as a user runs it, against a scripted station on loopback.
#include <gtest/gtest.h>

#include "cli_run.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

#include "free_udp_port.h"
#include "link_frame.h"
#include "scripted_udp_station.h"
#include "udp_socket.h"

// An argument list prints as the command line it makes (found through QStringList's namespace).
static void PrintTo(const QStringList& arguments, std::ostream* os) {
    *os << arguments.join(QLatin1Char(' ')).toStdString();
}

namespace {

using Bytes = std::vector<uint8_t>;

// ZR_CLI_PATH must be a string literal set by the build, since QStringLiteral accepts nothing
// else.
CliRun RunCli(const QStringList& arguments) {
    return RunCliProgram(QStringLiteral(ZR_CLI_PATH), arguments);
}

// Skipping empty parts drops the piece after the final newline, so a result compares directly with
// the list of printed lines. Blank lines in the output go unnoticed for the same reason.
QStringList Lines(const QString& text) {
    return text.split('\n', Qt::SkipEmptyParts);
}

// The frame adds 6 bytes to the payload, so a 6-byte payload makes a 12-byte reply. The buffer
// gets its full size before the call because BuildReply receives only a raw pointer to write
// through.
Bytes Reply(uint8_t status, const std::string& payload) {
    Bytes reply(payload.size() + 6);
    BuildReply(status, reinterpret_cast<const uint8_t*>(payload.data()),
               static_cast<int>(payload.size()), reply.data());
    return reply;
}

class ZrCliUdpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts the program
        // without a working station and a usable local port.
        ASSERT_TRUE(station.Ok());
        localPort = FreeUdpPort();
        ASSERT_NE(localPort, 0);
    }
    QStringList Target() const {
        return {"--udp", QStringLiteral("127.0.0.1:%1").arg(station.Port()), "--local-port",
                QString::number(localPort)};
    }
    // Scripts the answer to one request: a single datagram under the loopback address. A test
    // calls it once for each request it expects to have answered, in the order of sending.
    void AnswerWith(const Bytes& reply) { station.Answer({{{127, 0, 0, 1}, reply}}); }

    ScriptedUdpStation station;
    uint16_t localPort = 0;
};

TEST_F(ZrCliUdpTest, PrintsEachReplyOrFailureAsOverSerial) {
    // The explicit length 6 keeps the zero byte and what follows it; a plain literal would end
    // after "P10".
    AnswerWith(Reply(kStatusAck, std::string("\x07P10\x00\xAB", 6)));
    AnswerWith({kStatusNak});
    AnswerWith({kStatusBusy});
    Bytes badCrc = Reply(kStatusAck, "\x07P1F");
    badCrc.back() ^= 0xFF;
    // A reply with a bad checksum makes the program ask again, so the single command C1F uses up
    // five answers before it fails.
    for (int attempt = 0; attempt < 5; ++attempt) {
        AnswerWith(badCrc);
    }
    AnswerWith({0x00});

    // The blanks around C10 must be gone both from the printed label and from the request that is
    // compared below.
    const CliRun run =
        RunCli(Target() + QStringList{"--address", "7", " C10 ", "C51350", "C52", "C1F", "C1A"});
    // One failed command is enough for exit code 1, even though C10 succeeded.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(Lines(run.out), (QStringList{
                                  "C10: 07 50 31 30 00 AB ",
                                  "C51350: read fail: NAK",
                                  "C52: read fail: BUSY",
                                  "C1F: read fail: crc error",
                                  "C1A: read fail",
                              }));
    // C10, C51350, C52 and C1A take one request each and C1F takes five: 4 + 5 = 9. NAK, BUSY and
    // an unknown status are therefore not retried.
    ASSERT_EQ(station.Requests().size(), 9u);
    const uint8_t request[] = {7, 'C', '1', '0'};
    // BuildFrame returns the length it wrote, so the buffer starts at the maximum size and is then
    // cut to the real frame for an exact comparison.
    Bytes frame(kFrameMaxSize);
    frame.resize(static_cast<size_t>(BuildFrame(request, 4, frame.data())));
    EXPECT_EQ(station.Requests()[0], frame);
}

TEST_F(ZrCliUdpTest, EveryExchangeSucceedingExitsZero) {
    // The payload starts with a zero byte, so without the length 4 the string would be empty.
    AnswerWith(Reply(kStatusAck, std::string("\x00P1F", 4)));
    const CliRun run = RunCli(Target() + QStringList{"C1F"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Lines(run.out), QStringList{"C1F: 00 50 31 46 "});
}

TEST_F(ZrCliUdpTest, SilentStationTimesOut) {
    // No answer is scripted, so the station stays silent and the wait has to run out.
    const CliRun run = RunCli(Target() + QStringList{"C10"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out), QStringList{"C10: read fail: timeout. check connect or address"});
}

TEST_F(ZrCliUdpTest, HeldLocalPortFailsEveryExchangeAndSaysWhy) {
    UdpSocket other;
    // The socket keeps the port until the test ends, so the program cannot bind it. Each command
    // still gets its own failure line, while the reason goes to the error output.
    ASSERT_TRUE(other.BindAnyAddress(localPort));
    const CliRun run = RunCli(Target() + QStringList{"C10", "C1F"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out), (QStringList{"C10: read fail", "C1F: read fail"}));
    EXPECT_TRUE(run.err.contains(QStringLiteral("local UDP port %1").arg(localPort)))
        << run.err.toStdString();
    EXPECT_TRUE(station.Requests().empty());
}

class ZrCliUdpBadArgumentsTest : public ::testing::TestWithParam<QStringList> {};

// Wrong arguments give exit code 2, apart from the 1 of a failed exchange, and leave standard
// output empty.
TEST_P(ZrCliUdpBadArgumentsTest, ExitsTwoWithTheUsage) {
    const CliRun run = RunCli(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("zr_cli --udp HOST:PORT")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// The lists cover a missing or empty port, an incomplete address, a host name, ports just outside
// 1 to 65535, no command at all, local port 0, and serial options mixed with UDP ones.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ZrCliUdpBadArgumentsTest,
    ::testing::Values(
        QStringList{"--udp", "127.0.0.1", "C10"}, QStringList{"--udp", "127.0.0.1:", "C10"},
        QStringList{"--udp", "127.0.0:7500", "C10"}, QStringList{"--udp", "station:7500", "C10"},
        QStringList{"--udp", "127.0.0.1:0", "C10"}, QStringList{"--udp", "127.0.0.1:65536", "C10"},
        QStringList{"--udp", "127.0.0.1:7500"},
        QStringList{"--udp", "127.0.0.1:7500", "--local-port", "0", "C10"},
        QStringList{"--serial", "/dev/null", "--udp", "127.0.0.1:7500", "C10"},
        QStringList{"--serial", "/dev/null", "--local-port", "7600", "C10"}));

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
