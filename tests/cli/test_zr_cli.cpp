/*
 * Runs the zr_cli program and checks its exit status, stdout and stderr. For tests that need a
 * link, ScriptedStation provides the serial port, and the answers queued with AnswerWith before
 * the program starts are used in order, one for each request. Stdout carries the result lines of
 * the commands, stderr the trace and the errors. The exit status is 0 when the commands are
 * accepted, 1 for a link failure, 2 for bad arguments and 3 for a refusal.
 */
#include <gtest/gtest.h>

#include "cli_run.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

#include "link_result.h"
#include "scripted_station.h"

namespace {

// The build must define ZR_CLI_PATH as a string literal, because QStringLiteral joins a prefix to
// it at compile time.
CliRun RunCli(const QStringList& arguments) {
    return RunCliProgram(QStringLiteral(ZR_CLI_PATH), arguments);
}

// Skipping empty parts drops the piece after the final newline, so two printed lines give two
// entries. Blank lines in the output are dropped as well and go unnoticed by these comparisons.
QStringList Lines(const QString& text) {
    return text.split('\n', Qt::SkipEmptyParts);
}

class ZrCliTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test talks to a port that was
    // not set up.
    void SetUp() override { ASSERT_TRUE(station.ok()); }
    QString port() const { return QString::fromStdString(station.slavePath()); }

    ScriptedStation station;
};

TEST_F(ZrCliTest, GoodReplyIsPrintedInHexAndExitsZero) {
    // The length 6 is given because the payload contains a zero byte, at which a plain C string
    // would end: 07, P, 1, 0, 00, AB.
    station.AnswerWith(MakeReply(kStatusAck, std::string("\x07P10\x00\xAB", 6)));

    // The spaces around C10 must be gone both from the printed name and from the request, which is
    // the address byte 7 followed by the three characters.
    const CliRun run = RunCli({"--serial", port(), "--address", "7", "  C10 "});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Lines(run.out), QStringList{"C10: 07 50 31 30 00 AB "});
    ASSERT_EQ(station.Requests().size(), 1u);
    EXPECT_EQ(station.Requests()[0], (Bytes{7, 'C', '1', '0'}));
}

// The five answers meet the five commands in order: NAK, BUSY, a damaged checksum, an unknown
// status byte and a good reply. The last command still gets its reply after four failures, and
// five requests in all mean that none was repeated.
TEST_F(ZrCliTest, EveryCommandGetsItsLineAndOneFailureMakesTheExitOne) {
    station.AnswerWith({kStatusNak});
    station.AnswerWith({kStatusBusy});
    Bytes badCrc = MakeReply(kStatusAck, "\x01P1F");
    // Inverting the last byte damages the checksum and leaves the payload intact.
    badCrc.back() ^= 0xFF;
    station.AnswerWith(badCrc);
    // A lone 00 is none of the known answers, so the line says read fail without a cause.
    station.AnswerWith({0x00});
    station.AnswerWith(MakeReply(kStatusAck, "\x01P51"));

    const CliRun run =
        RunCli({"--serial", port(), "--address", "1", "C51350", "C52", "C1F", "C10", "C51200"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out), (QStringList{
                                  "C51350: read fail: NAK",
                                  "C52: read fail: BUSY",
                                  "C1F: read fail: crc error",
                                  "C10: read fail",
                                  "C51200: 01 50 35 31 ",
                              }));
    EXPECT_EQ(station.Requests().size(), 5u);
}

// The link works for both commands; the N in the second reply alone turns the exit status to 3,
// although C10 was accepted. The byte after the command number is printed as the error code, here
// 03.
TEST_F(ZrCliTest, ARefusalHasAnExitCodeOfItsOwn) {
    station.AnswerWith(MakeReply(kStatusAck, "\x01P10"));
    station.AnswerWith(MakeReply(kStatusAck, "\x01N51\x03"));
    const CliRun refused = RunCli({"--serial", port(), "--address", "1", "C10", "C51999"});
    EXPECT_EQ(refused.exitCode, 3) << refused.err.toStdString();
    // A refusal says so, as the traffic reading does, never as a plain reply.
    EXPECT_EQ(Lines(refused.out),
              (QStringList{"C10: 01 50 31 30 ", "C51999: refused 51: error code 03"}));
}

// The refusal alone would give 3 and the NAK alone 1; a script that looks at the exit status must
// learn of the link failure first.
TEST_F(ZrCliTest, ALinkFailureWeighsMoreThanARefusal) {
    station.AnswerWith(MakeReply(kStatusAck, "\x01N51\x03"));
    station.AnswerWith({kStatusNak});
    const CliRun both = RunCli({"--serial", port(), "--address", "1", "C51999", "C10"});
    EXPECT_EQ(both.exitCode, 1);
}

TEST_F(ZrCliTest, TraceListsEveryExchangeOnStderr) {
    station.AnswerWith(MakeReply(kStatusAck, "\x07P1F"));
    station.AnswerWith({kStatusBusy});
    const CliRun run = RunCli({"--serial", port(), "--address", "7", "--trace", "C1F", "C10"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out), (QStringList{"C1F: 07 50 31 46 ", "C10: read fail: BUSY"}))
        << "stdout stays as it is without --trace";
    const QStringList rows = Lines(run.err);
    ASSERT_EQ(rows.size(), 2) << run.err.toStdString();
    // A row has eight fields. Fields 1 to 6 are compared exactly, with the address padded to three
    // digits, so 7 becomes 007; the first is left unchecked and the last is a duration, of which
    // only the unit is known beforehand.
    const QStringList first = rows[0].split(" | ");
    ASSERT_EQ(first.size(), 8) << rows[0].toStdString();
    EXPECT_EQ(first.mid(1, 6),
              (QStringList{"RS232", "007", "C1F", "07 50 31 46", "accepted 1F", "ok"}));
    EXPECT_TRUE(first[7].endsWith(" ms"));
    // A BUSY answer carries no payload, so the reply and its reading stay empty but keep their
    // columns.
    EXPECT_TRUE(rows[1].contains(" | 007 | C10 |  |  | read fail: BUSY | "))
        << rows[1].toStdString();
}

// The two characters after P or N tell which command a reply belongs to: 30 does not match C11, 11
// does. The stale refusal must not count towards the exit status, which stays 0, yet the trace
// shows it in a row of its own.
TEST_F(ZrCliTest, AReplyToAnotherRequestIsDroppedAndTracedAsStale) {
    // C11's answer comes after C30's late refusal, both in one go.
    Bytes late = MakeReply(kStatusAck, "\x01N3008");
    const Bytes own = MakeReply(kStatusAck, "\x01P11");
    late.insert(late.end(), own.begin(), own.end());
    station.AnswerWith(late);
    const CliRun run = RunCli({"--serial", port(), "--address", "1", "--trace", "C11"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Lines(run.out), QStringList{"C11: 01 50 31 31 "});
    const QStringList rows = Lines(run.err);
    ASSERT_EQ(rows.size(), 2) << run.err.toStdString();
    EXPECT_TRUE(rows[0].contains(" | 001 | C11 | 01 4E 33 30 30 38 | refused 30 | stale reply | "))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(" | C11 | 01 50 31 31 | accepted 11 | ok | "))
        << rows[1].toStdString();
}

// No answer is queued, so the station stays silent, and a timeout of 1 keeps the wait short. The
// single request shows that the command was sent and not tried again.
TEST_F(ZrCliTest, SilentStationTimesOut) {
    const CliRun run = RunCli({"--serial", port(), "--timeout", "1", "C10"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Lines(run.out), QStringList{"C10: read fail: timeout. check connect or address"});
    EXPECT_EQ(station.Requests().size(), 1u);
}

// The path appears on stderr and stdout stays empty, so a caller reading results gets no line for
// a command that was not sent.
TEST(ZrCliPortTest, PortThatCannotBeOpenedExitsOne) {
    const CliRun run = RunCli({"--serial", "/nonexistent/ttyZR0", "C10"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("/nonexistent/ttyZR0"));
}

TEST(ZrCliHelpTest, HelpDocumentsTheCommandLine) {
    const CliRun run = RunCli({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Usage: zr_cli --serial PATH"));
    // The spaces around the 3 make it match the entry in the exit status list and not a digit
    // inside a number such as 193.
    for (const char* word :
         {"--address", "--timeout", "--doctor", "read fail: NAK", "Exit status", "  3  "}) {
        EXPECT_TRUE(run.out.contains(word)) << word;
    }
}

// What the report finds depends on the machine running the test, so the exit status is checked
// against the PROBLEM marks in the output and not against a fixed value.
TEST(ZrCliDoctorTest, DoctorNeedsNoLinkAndExitsOneOnlyOnAProblem) {
    const CliRun run = RunCli({"--doctor"});
    for (const char* title :
         {"Serial ports\n", "USB station\n", "udev rule\n", "UDP port\n", "Network\n"}) {
        EXPECT_TRUE(run.out.contains(title)) << title << run.out.toStdString();
    }
    EXPECT_EQ(run.exitCode, run.out.contains("  PROBLEM: ") ? 1 : 0) << run.out.toStdString();
}

// One faulty command line. The name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct BadArguments {
    const char* name;
    QStringList arguments;
    const char* says;  // what the error names
};

// Found by GoogleTest through the argument's type, so a failing case is shown by name and not as
// raw bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
    *os << c.name;
}

class ZrCliBadArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

// Status 2 keeps a mistyped call apart from link failures and refusals. The error and the usage go
// to stderr, so stdout stays free for results.
TEST_P(ZrCliBadArgumentsTest, ExitsTwoWithTheUsage) {
    const CliRun run = RunCli(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Usage: zr_cli")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().says)) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// An existing path, so that the arguments are the only thing left to complain about.
const QString kNull = QStringLiteral("/dev/null");

// The range cases lie one step outside their limits: 2 and 194 characters against 3..193, address
// 256 against 255, timeout 0 against 1. The cases ending in Twice repeat an option with a valid
// value, so only the repetition can be refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ZrCliBadArgumentsTest,
    ::testing::Values(
        BadArguments{"Nothing", {}, "is required"}, BadArguments{"NoPort", {"C10"}, "is required"},
        BadArguments{"NoCommand", {"--serial", kNull}, "no command given"},
        BadArguments{"PortWithoutValue", {"--serial"}, "--serial needs a value"},
        BadArguments{"TooShort", {"--serial", kNull, "C1"}, "3..193 characters"},
        BadArguments{"TooLong", {"--serial", kNull, QString(194, 'C')}, "3..193 characters"},
        // U+0139 would go out as '9' if only its low byte were sent.
        BadArguments{"NotAscii",
                     {"--serial", kNull, QStringLiteral("C71\u0139\u0139\u0139")},
                     "printable ASCII"},
        BadArguments{"AddressTooHigh", {"--serial", kNull, "--address", "256", "C10"}, "0..255"},
        BadArguments{"AddressNotANumber", {"--serial", kNull, "--address", "x", "C10"}, "0..255"},
        BadArguments{"TimeoutZero", {"--serial", kNull, "--timeout", "0", "C10"}, "1..3600"},
        BadArguments{"UnknownOption",
                     {"--serial", kNull, "--speed", "9600", "C10"},
                     "unknown option --speed"},
        // A second value would silently win: C10 meant for station 1 would go to station 2.
        BadArguments{"AddressTwice",
                     {"--serial", kNull, "--address", "1", "C10", "--address", "2", "C21"},
                     "--address is given twice"},
        BadArguments{"PortTwice",
                     {"--serial", "/dev/ttyUSB0", "--serial", kNull, "C10"},
                     "--serial is given twice"},
        BadArguments{"ModelTwice",
                     {"--serial", kNull, "--model", "3480", "--model", "3420", "--save", "s.json"},
                     "--model is given twice"},
        BadArguments{"RangeTwice",
                     {"--serial", kNull, "--model", "3480", "--apply", "s.json", "--range", "1-4",
                      "--range", "5-8"},
                     "--range is given twice"},
        BadArguments{"ToleranceTwice",
                     {"--serial", kNull, "--model", "7640", "--run-profile", "1", "--tolerance",
                      "5", "--tolerance", "20"},
                     "--tolerance is given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The application object refers to argc and must exist while the tests run, so it is created first
// and lives until RUN_ALL_TESTS has returned. InitGoogleTest then takes its own flags out of the
// same arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Nonzero when a test failed, which is how the caller learns of it.
    return RUN_ALL_TESTS();
}
