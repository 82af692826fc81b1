/*
 * Follows a result from the worker back to the console and checks where it ends up: in the message
 * line, at the selected station, in the list of range failures, or nowhere. Most tests script the
 * transport, submit a command and let events run until the result is handled. A failed single
 * command may close the connection, whereas a failed address in a range does not. The last two
 * tests build a core of their own to check how the worker stops and starts.
 */
#include <QString>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "console_fixture.h"

namespace {

const char* const kTimeoutText = "read fail: timeout. check connect or address";

ScriptedTransport::Script AnswerAlways(LinkResult result) {
    // Captures the code by value, because the script is called long after this function has
    // returned.
    return [result](const std::vector<uint8_t>&) { return ScriptedAnswer{result, {}}; };
}

// stationCall is the name that RecordingStation notes for the callback expected with this code.
struct ResultCase {
    const char* name;
    LinkResult code;
    bool sendFails;  // the code comes from the send step, no reply is awaited
    const char* message;
    const char* stationCall;
    bool closes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

class SingleResult : public ConsoleTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SingleResult, ShowsItsTextTellsTheStationAndClosesOnlyOnLinkLoss) {
    const ResultCase& c = GetParam();
    if (c.sendFails) {
        SetSendResult(c.code);
    } else {
        SetScript(AnswerAlways(c.code));
    }

    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    // The station's record is the sign that the result was handled; without this wait the checks
    // below could run too early.
    ASSERT_TRUE(RunEventsUntil([&] { return !station_.calls.empty(); }));

    // Compares the whole list, so a second callback for the same result would fail the test as
    // well.
    EXPECT_EQ(station_.calls, std::vector<std::string>{c.stationCall});
    EXPECT_EQ(core_->messageLine(), QString::fromLatin1(c.message));
    EXPECT_FALSE(core_->messageTimer().isActive()) << "failures stay until replaced";
    EXPECT_EQ(closeCalls_, c.closes ? 1 : 0);
    EXPECT_EQ(core_->isOpen(), !c.closes);
}

// Crc error, NAK and BUSY reach the station as ReplyError and leave the connection open. The other
// codes in this table count as a lost link and close it, whether they come from the send or from
// the wait for the reply.
INSTANTIATE_TEST_SUITE_P(
    Codes, SingleResult,
    ::testing::Values(ResultCase{"Timeout", -1, false, kTimeoutText, "LinkLost", true},
                      ResultCase{"CrcError", -5, false, "read fail: crc error", "ReplyError",
                                 false},
                      ResultCase{"Nak", -6, false, "read fail: NAK", "ReplyError", false},
                      ResultCase{"Busy", -7, false, "read fail: BUSY", "ReplyError", false},
                      ResultCase{"Transport2", -2, false, "read fail", "LinkLost", true},
                      ResultCase{"Transport4", -4, false, "read fail", "LinkLost", true},
                      ResultCase{"BadStatus", -8, false, "read fail", "LinkLost", true},
                      ResultCase{"LengthError", -9, false, "read fail", "LinkLost", true},
                      ResultCase{"UdpPort", -31, false, "read fail", "LinkLost", true},
                      ResultCase{"SendTimeout", -1, true, kTimeoutText, "LinkLost", true},
                      ResultCase{"SendFailure", -3, true, "read fail", "LinkLost", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ReplyPayloadGoesToTheStation) {
    // The zero byte and the bytes from 0x80 up show that the payload is passed on by its length
    // and unchanged, not as text.
    const std::vector<uint8_t> reply{0x01, 'P', '1', '0', 0x00, 0xFF, 0x80};
    SetScript([&](const std::vector<uint8_t>&) { return ScriptedAnswer{0, reply}; });

    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return !station_.replies.empty(); }));

    EXPECT_EQ(station_.calls, std::vector<std::string>{"CommandReply"});
    EXPECT_EQ(station_.replies[0], reply);
    EXPECT_TRUE(core_->messageLine().isEmpty());
    EXPECT_EQ(closeCalls_, 0);
}

TEST_F(ConsoleTest, TimeoutAfterTheUserClosedLeavesItClosed) {
    SetScript(AnswerAlways(-1));
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    // No events have run since the submission, so the timeout is handled when the connection is
    // already closed.
    core_->SetOpen(false);  // the user pressed Close while the exchange ran

    ASSERT_TRUE(RunEventsUntil([&] { return !station_.calls.empty(); }));
    EXPECT_EQ(station_.calls, std::vector<std::string>{"LinkLost"});
    // The station still hears of the lost link, but the close callback is not called for a
    // connection that is no longer open.
    EXPECT_EQ(closeCalls_, 0);
    EXPECT_FALSE(core_->isOpen());
}

class EthernetUdpTimeout : public ConsoleTest, public ::testing::WithParamInterface<bool> {};

// "ethernet_udp" has no open state: the button's caption decides whether to toggle it back.
TEST_P(EthernetUdpTimeout, ClosesOnlyWhenTheButtonShowsClose) {
    const bool showsClose = GetParam();
    // The open state is false for both captions, so the caption alone makes the difference.
    core_->SetOpen(false);
    core_->SetTransportKind(TransportKind::EthernetUdp);
    core_->SetOpenButtonShowsClose([&] { return showsClose; });

    // Not a multi-station command: it goes to the worker, which does not serve this interface.
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return !station_.calls.empty(); }));

    EXPECT_EQ(station_.calls, std::vector<std::string>{"LinkLost"});
    EXPECT_EQ(core_->messageLine(), QString::fromLatin1(kTimeoutText));
    EXPECT_EQ(closeCalls_, showsClose ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Caption, EthernetUdpTimeout, ::testing::Bool());

TEST_F(ConsoleTest, RangeListsTheFailedAddressesInOrder) {
    SetScript([](const std::vector<uint8_t>& request) {
        // Of the addresses 2 to 5, 2 and 4 answer while 3 and 5 time out, so the list gets two
        // lines.
        const bool silent = request[0] == 3 || request[0] == 5;
        return silent ? ScriptedAnswer{-1, {}} : ScriptedAnswer{0, {request[0], 'P'}};
    });
    core_->SetStationAddress(2);
    core_->SetEndAddress(5);

    // SubmitCommand itself runs C21 as a range from the station address to the end address; no
    // separate call is needed.
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C21"), 1), 0);
    Flush();

    const QString expected = QStringLiteral(
        " 03 read fail: timeout. check connect or address\r\n"
        " 05 read fail: timeout. check connect or address\r\n");
    EXPECT_EQ(core_->rangeFailures(), expected);
    EXPECT_EQ(core_->messageLine(), expected);
    EXPECT_TRUE(station_.calls.empty()) << "range replies and failures stay away from the pages";
    EXPECT_EQ(closeCalls_, 0);

    // The next range starts a new list.
    SetScript(nullptr);
    // With the script taken away the transport echoes each request. No address fails, so the old
    // list and its text in the message line must both be gone.
    ASSERT_EQ(core_->SubmitRangeCommand(QStringLiteral("C33"), 1), 0);
    Flush();
    EXPECT_TRUE(core_->rangeFailures().isEmpty());
    EXPECT_TRUE(core_->messageLine().isEmpty());
}

TEST_F(ConsoleTest, RangeListsOnlyCodesWithTheirOwnLine) {
    SetScript([](const std::vector<uint8_t>& request) {
        // Addresses are listed as two hex digits. 0A and 0C fail with codes that have a line; 0B
        // fails with -8, which has none and is left out, and 0D answers.
        switch (request[0]) {
            case 0x0A:
                return ScriptedAnswer{-7, {}};
            case 0x0B:
                return ScriptedAnswer{-8, {}};
            case 0x0C:
                return ScriptedAnswer{-5, {}};
            default:
                return ScriptedAnswer{0, {request[0]}};
        }
    });
    core_->SetStationAddress(0x0A);
    core_->SetEndAddress(0x0D);

    ASSERT_EQ(core_->SubmitRangeCommand(QStringLiteral("C23"), 1), 0);
    Flush();

    EXPECT_EQ(core_->rangeFailures(),
              QStringLiteral(" 0A read fail: BUSY\r\n 0C read fail: crc error\r\n"));
}

TEST_F(ConsoleTest, ResultsWithoutSelectedStationAreDropped) {
    SetScript(AnswerAlways(-1));
    core_->SetActiveStation(nullptr);
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    ASSERT_EQ(core_->SubmitRangeCommand(QStringLiteral("C23"), 1), 0);
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), 0);
    // The worker starts an exchange only after the previous result was handled.
    ASSERT_TRUE(RunEventsUntil([&] { return serial_.Receives() == 3; }));

    // The third exchange could start only after the first two results, one single and one from a
    // range, had been handled. They left no text, and the timeout did not close the connection.
    EXPECT_TRUE(core_->messageText().isEmpty());
    EXPECT_TRUE(core_->rangeFailures().isEmpty());
    EXPECT_EQ(closeCalls_, 0);
    EXPECT_TRUE(core_->isOpen());
}

TEST(ConsoleStop, EndsWithinTheBoundWhileAResultWaitsToBeHandedOver) {
    ScriptedTransport serial;
    RecordingStation station;
    ConsoleCore core(ConsoleCore::Transports{&serial, nullptr, nullptr, nullptr});
    core.SetActiveStation(&station);
    core.SetOpen(true);
    ASSERT_TRUE(core.Start());

    ASSERT_EQ(core.SubmitCommand(QStringLiteral("C10"), 1), 0);
    // No events run on this thread, so the worker's result cannot be handled: once the reply
    // is in, the worker waits in the hand-over.
    QDeadlineTimer guard(5000);
    // Polls without running events, since these would let the result be handled and the worker
    // would no longer be waiting. The guard ends the loop after 5 s if no reply is fetched.
    while (serial.Receives() == 0 && !guard.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(serial.Receives(), 1);
    // The count goes up inside Receive, shortly before the worker gets to the hand-over; the pause
    // gives it time to arrive there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The worker is waiting for this very thread, so Stop has to release it from the hand-over
    // rather than just wait for it to finish.
    EXPECT_TRUE(core.Stop(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(core.IsWorkerRunning());
    // Events run for the first time here. A result still in the queue would now reach the station.
    RunQueuedEvents();
    EXPECT_TRUE(station.calls.empty()) << "the abandoned result is not handled later";
}

TEST(ConsoleStop, StopsAnIdleWorkerAndCanStartAgain) {
    ScriptedTransport serial;
    RecordingStation station;
    ConsoleCore core(ConsoleCore::Transports{&serial, nullptr, nullptr, nullptr});
    core.SetActiveStation(&station);
    core.SetOpen(true);

    // Stopping a core that was never started counts as success.
    EXPECT_TRUE(core.Stop()) << "nothing to stop";
    ASSERT_TRUE(core.Start());
    EXPECT_FALSE(core.Start()) << "one worker at a time";
    EXPECT_TRUE(core.Stop());
    EXPECT_FALSE(core.IsWorkerRunning());

    // A stopped core can be started again, and the reply below proves that the new worker really
    // serves commands.
    ASSERT_TRUE(core.Start());
    ASSERT_EQ(core.SubmitCommand(QStringLiteral("C10"), 1), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return !station.replies.empty(); }));
    // Without a script the transport echoes the request: address 0, then C10.
    EXPECT_EQ(station.replies[0], Payload(0, "C10"));
}

}  // namespace
