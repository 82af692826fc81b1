#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

// Drives command-file runs the way the sender does: Send submits line 0, the console's result
// handler does the rest and calls the sender's Stop at the end.
class FileRunTest : public ConsoleTest {
  protected:
    // The base goes first because it creates core_. The callback clears fileSending, as a stop
    // must, and counts the call, so that a test can wait for the end of a run and check that it
    // was reported once.
    void SetUp() override {
        ConsoleTest::SetUp();
        core_->SetStopFileRun([this] {
            ++stopCalls_;
            core_->fileRun().fileSending = false;
        });
    }

    void StartRun(const QStringList& lines, bool loop, int repeats) {
        CommandFileRun& run = core_->fileRun();
        run.fileCommands = lines;
        run.fileLoop = loop;
        run.fileRepeats = repeats;
        run.fileSending = true;
        core_->SubmitFileLine(0);
    }

    int stopCalls_ = 0;
};

// As loaded from a file with the lines C1F, END, C1A.
const QStringList kLinesWithEnd{QStringLiteral("C1F"), QStringLiteral("END"), QStringLiteral("C1A"),
                                QStringLiteral("END")};

// END closes a pass after C1F, so sends equals the number of passes. repeats counts the passes
// after the first: with loop set, 2 gives three sends and 0 gives one; without loop it has no
// effect.
struct PassCase {
    const char* name;
    bool loop;
    int repeats;
    int sends;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface and not TestWithParam, because FileRunTest already derives from testing::Test
// and a second Test base would make its members ambiguous.
class FilePasses : public FileRunTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(FilePasses, SendsUpToEndOncePerPassThenStops) {
    const PassCase& c = GetParam();
    StartRun(kLinesWithEnd, c.loop, c.repeats);

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    // Lets anything still queued finish, so that an extra line or a second stop call would show in
    // the checks below.
    Flush();

    const std::vector<std::vector<uint8_t>> expected(static_cast<size_t>(c.sends),
                                                     Payload(0, "C1F"));
    EXPECT_EQ(SentBeforeFlush(), expected);
    EXPECT_EQ(stopCalls_, 1);
    EXPECT_EQ(core_->fileRun().fileCommandIndex, -1);
    // Flush takes its own entry out of station_.calls again, so an entry left here would come from
    // the run.
    EXPECT_TRUE(station_.calls.empty()) << "file results are not handed to the pages";
}

INSTANTIATE_TEST_SUITE_P(Runs, FilePasses,
                         ::testing::Values(PassCase{"NoLoop", false, 0, 1},
                                           PassCase{"LoopTwice", true, 2, 3},
                                           PassCase{"LoopNoRepeats", true, 0, 1},
                                           PassCase{"RepeatsIgnoredWithoutLoop", false, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With sendFails the code is returned by the send and no reply is awaited; otherwise a negative
// code comes from the receive, and 0 selects a fixed four-byte reply.
struct StatusCase {
    const char* name;
    LinkResult code;
    bool sendFails;
    const char* text;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class FileStatus : public FileRunTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FileStatus, ShowsTheLineWithItsResult) {
    const StatusCase& c = GetParam();
    if (c.sendFails) {
        SetSendResult(c.code);
    } else if (c.code < 0) {
        SetScript([code = c.code](const std::vector<uint8_t>&) {
            return ScriptedAnswer{code, {}};
        });
    } else {
        SetScript([](const std::vector<uint8_t>&) {
            return ScriptedAnswer{0, {0x01, 0x50, 0xAB, 0x00}};
        });
    }
    StartRun({QStringLiteral("C1F"), QStringLiteral("END")}, false, 0);

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    EXPECT_EQ(core_->messageLine(), QString::fromLatin1(c.text));
    EXPECT_FALSE(core_->messageTimer().isActive());
    EXPECT_EQ(closeCalls_, 0) << "file failures keep the connection";
}

// Code -8 and the failed send with -2 are expected to show the same BUSY text as -7. After success
// the reply follows on a second line in hex, with a space after each byte, the last one included.
INSTANTIATE_TEST_SUITE_P(
    Codes, FileStatus,
    ::testing::Values(StatusCase{"Reply", 0, false, "C1F success\r\n01 50 AB 00 "},
                      StatusCase{"Timeout", -1, false,
                                 "C1F read fail: timeout. check connect or address\r\n"},
                      StatusCase{"Crc", -5, false, "C1F read fail: crc error\r\n"},
                      StatusCase{"Nak", -6, false, "C1F read fail: NAK\r\n"},
                      StatusCase{"Busy", -7, false, "C1F read fail: BUSY\r\n"},
                      StatusCase{"OtherCode", -8, false, "C1F read fail: BUSY\r\n"},
                      StatusCase{"SendFailure", -2, true, "C1F read fail: BUSY\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exchange itself succeeds with result 0. The N after the address byte marks the refusal and
// the next two characters name the command, so 01 N 1F 08 reads as refused 1F, with the raw bytes
// below it.
TEST_F(FileRunTest, ARefusedLineSaysRefusedAndNotSuccess) {
    SetScript([](const std::vector<uint8_t>&) {
        return ScriptedAnswer{0, {0x01, 'N', '1', 'F', '0', '8'}};
    });
    StartRun({QStringLiteral("C1F"), QStringLiteral("END")}, false, 0);

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    EXPECT_EQ(core_->messageLine(), QStringLiteral("C1F refused 1F\r\n01 4E 31 46 30 38 "));
}

TEST_F(FileRunTest, FailedLineDoesNotStopTheRun) {
    SetScript([](const std::vector<uint8_t>& request) {
        return request == Payload(4, "C1F") ? ScriptedAnswer{-1, {}} : ScriptedAnswer{0, request};
    });
    core_->SetStationAddress(4);
    StartRun({QStringLiteral("C1F"), QStringLiteral("C1A"), QStringLiteral("END")}, false, 0);

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    // Without a Flush, Sent() holds just the payloads of the run, so the whole list can be
    // compared.
    EXPECT_EQ(serial_.Sent(),
              (std::vector<std::vector<uint8_t>>{Payload(4, "C1F"), Payload(4, "C1A")}));
    EXPECT_EQ(core_->messageLine(), QStringLiteral("C1A success\r\n04 43 31 41 "));
    EXPECT_TRUE(core_->isOpen());
}

// The result of C1F is handled only when this thread runs events, so the flag is already cleared
// by then. The stop callback is not called for a run ended this way, which is why the test waits
// with Flush and not on stopCalls_.
TEST_F(FileRunTest, StopDuringARunShowsTheLineInFlightAndSendsNothingMore) {
    StartRun({QStringLiteral("C1F"), QStringLiteral("C1A"), QStringLiteral("END")}, true, -1);
    core_->fileRun().fileSending = false;  // Stop pressed while C1F is under way

    Flush();
    EXPECT_EQ(SentBeforeFlush(), std::vector<std::vector<uint8_t>>{Payload(0, "C1F")});
    EXPECT_EQ(core_->fileRun().fileCommandIndex, -1);
    EXPECT_EQ(stopCalls_, 0);
    EXPECT_TRUE(core_->messageLine().startsWith(QStringLiteral("C1F success\r\n")));
}

TEST_F(FileRunTest, EndlessLoopRunsUntilStopped) {
    StartRun({QStringLiteral("C1F"), QStringLiteral("END")}, true, -1);

    ASSERT_TRUE(RunEventsUntil([&] { return serial_.Sent().size() >= 4; }));
    // -1 stands for no limit and must not be counted down from pass to pass.
    EXPECT_EQ(core_->fileRun().fileRepeats, -1);
    core_->fileRun().fileSending = false;
    Flush();

    // The number of sends is left open, since another line may be under way at the stop. A line
    // sent after the flush command would be dropped in its place by SentBeforeFlush, and the flush
    // payload left in the list would fail this comparison.
    for (const auto& payload : SentBeforeFlush()) {
        EXPECT_EQ(payload, Payload(0, "C1F"));
    }
    EXPECT_EQ(core_->fileRun().fileCommandIndex, -1);
}

TEST_F(FileRunTest, ListEmptiedWhileALineIsUnderWayEndsTheRun) {
    StartRun({QStringLiteral("C1F"), QStringLiteral("END")}, true, -1);
    core_->fileRun().fileCommands.clear();

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    EXPECT_EQ(core_->fileRun().fileCommandIndex, -1);
    EXPECT_TRUE(core_->messageLine().startsWith(QStringLiteral(" success\r\n")));
}

// The bad lines have 2 characters, one too few; 194, one too many; and U+0139, whose low byte 0x39
// is '9', so that cutting it to a byte would send C71999. With repeats 1 there are two passes, so
// each refusal must appear twice.
TEST_F(FileRunTest, RefusedLinesFailInTheMessageLineAndTheRunGoesOn) {
    QStringList messages;
    // messageLine() gives only the current text, so the signal is used to collect the refusals
    // that later lines overwrite.
    QObject::connect(core_.get(), &ConsoleCore::messageLineChanged,
                     [&](const QString& text) { messages << text; });
    const QString tooLong(194, QLatin1Char('C'));
    // Line 0 refused too: Send must not wait for ever on it either.
    StartRun({QStringLiteral("C1"), tooLong, QStringLiteral("C71\u0139\u0139\u0139"),
              QStringLiteral("C1A"), QStringLiteral("END")},
             true, 1);

    ASSERT_TRUE(RunEventsUntil([&] { return stopCalls_ > 0; }));
    Flush();
    EXPECT_EQ(SentBeforeFlush(),
              (std::vector<std::vector<uint8_t>>{Payload(0, "C1A"), Payload(0, "C1A")}))
        << "two passes, each sending only the good line";
    const QString refused = QStringLiteral(" refused: 3 to 193 printable ASCII characters\r\n");
    EXPECT_EQ(messages.count(QStringLiteral("C1") + refused), 2);
    EXPECT_EQ(messages.count(tooLong + refused), 2);
    EXPECT_EQ(messages.count(QStringLiteral("C71\u0139\u0139\u0139") + refused), 2);
}

// No line reaches the transport here, so progress is counted by signal and not by Sent(). If a
// refusal led straight to the next line without the event loop, the endless run would never leave
// StartRun.
TEST_F(FileRunTest, EndlessRunOfRefusedLinesStaysStoppable) {
    int refusals = 0;
    QObject::connect(core_.get(), &ConsoleCore::fileLineSubmitted, [&](int) { ++refusals; });
    StartRun({QStringLiteral("C1"), QStringLiteral("END")}, true, -1);
    // Each refusal comes back through the event loop, pass after pass, so a Stop gets its turn.
    ASSERT_TRUE(RunEventsUntil([&] { return refusals >= 3; }));
    EXPECT_TRUE(core_->fileRun().fileSending);
    core_->fileRun().fileSending = false;
    ASSERT_TRUE(RunEventsUntil([&] { return core_->fileRun().fileCommandIndex == -1; }));
    const int stoppedAt = refusals;
    RunQueuedEvents();
    EXPECT_LE(refusals, stoppedAt + 1) << "nothing more after the refusal under way";
    EXPECT_TRUE(serial_.Sent().empty());
}

}  // namespace
