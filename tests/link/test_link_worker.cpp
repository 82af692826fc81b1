/*
 * Runs a real LinkWorker thread against scripted transports and checks what it sends, what it
 * reports and when it ends. A test fills the shared LinkRequest, posts a message and waits for
 * "result" entries in the event log; the fixture's sink has by then copied the message and the
 * reply into `seenResults`. Transports write into the same log, so the order of sends, receives
 * and sink calls can be compared. Scripts and gates are set before the message is posted, and
 * anything the worker uses must outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link_worker.h"
#include "scripted_transport.h"

namespace {

using namespace std::chrono_literals;

// Generous bound for "the worker gets there": only a broken worker ever waits this long.
constexpr auto kBound = 5s;

// Builds the payload as the transport gets it: one address byte, then the text without a
// terminator, so (1, "C10") is 4 bytes.
std::vector<uint8_t> Payload(uint8_t address, const std::string& text) {
    std::vector<uint8_t> p(text.size() + 1);
    p[0] = address;
    std::copy(text.begin(), text.end(), p.begin() + 1);
    return p;
}

// The reply is copied while the sink runs, because the next exchange writes to the same buffer in
// the request.
struct Seen {
    LinkResultMessage message;
    std::vector<uint8_t> reply;  // replyBytes/replyLength as the sink found them
};

class LinkWorkerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Tests that destroy the worker themselves leave a null pointer and skip this.
        if (worker) {
            worker->RequestStop();
            // The stop flag alone does not wake an idle worker, so a quit message follows. Its
            // return value is ignored because Post returns false once the worker has ended.
            worker->Post(WM_LINK_QUIT);
            EXPECT_TRUE(worker->WaitForEnd(kBound));
        }
    }

    // The sink stores the result, logs it and then calls `alsoInSink` with no lock held. A test
    // can therefore block in there and still use Results() and WaitForResults().
    void StartWorker(LinkWorker::Transports transports,
                     std::function<void(const LinkResultMessage&)> alsoInSink = {}) {
        worker = std::make_unique<LinkWorker>(
            request, transports, [this, alsoInSink](const LinkResultMessage& m) {
                Seen seen{m, {}};
                {
                    std::lock_guard lock(request.replyLock);
                    // Trusts `replyLength` as the worker left it: 0 gives an empty reply, which is
                    // how the tests see that a failed receive cleared the old one.
                    seen.reply.assign(request.replyBytes.begin(),
                                      request.replyBytes.begin() + request.replyLength);
                }
                {
                    std::lock_guard lock(seenLock);
                    seenResults.push_back(seen);
                }
                log.Add("result");  // after the record, so a waiting test finds it
                if (alsoInSink)
                    alsoInSink(m);
            });
        // Short by default so that ranges run quickly. Tests about stopping set it to an hour
        // before they post the range.
        worker->SetRangeStepPause(1ms);
        ASSERT_TRUE(worker->Start());
    }
    void StartWorker() { StartWorker({&serial, nullptr, nullptr, nullptr}); }

    // Writes the request fields as the console does before it posts.
    void SetRequest(const std::vector<uint8_t>& payload, uint8_t endAddress = 0,
                    int timeoutSeconds = 1, TransportKind kind = TransportKind::Rs232,
                    int sendDelayMs = 100) {
        std::lock_guard lock(request.requestLock);
        // Using at() makes an empty payload throw, since a request needs at least its address
        // byte.
        request.stationAddress = payload.at(0);
        request.endAddress = endAddress;
        request.timeoutSeconds = timeoutSeconds;
        // Clears what a longer earlier request left behind the new payload.
        request.requestBytes.fill(0);
        std::copy(payload.begin(), payload.end(), request.requestBytes.begin());
        request.requestLength = static_cast<int>(payload.size());
        request.transportKind = kind;
        request.sendDelayMs = sendDelayMs;
    }

    // Counts results since the start of the test, so a second wait has to name the total and not
    // the increase.
    bool WaitForResults(size_t count) { return log.WaitForCount("result", count, kBound); }
    std::vector<Seen> Results() {
        std::lock_guard lock(seenLock);
        return seenResults;
    }

    LinkRequest request;
    EventLog log;
    ScriptedTransport serial{"serial", &log};
    ScriptedTransport usb{"usb", &log};
    std::mutex seenLock;
    std::vector<Seen> seenResults;
    std::unique_ptr<LinkWorker> worker;  // last: ends before what it uses goes away
};

// ---- ranges ----------------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    uint8_t first;
    uint8_t last;
    // The addresses expected to be visited, in order; empty when the range must do nothing.
    std::vector<int> addresses;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkWorkerRangeTest : public LinkWorkerTest,
                            public ::testing::WithParamInterface<RangeCase> {};

// The send uses the timeout of the request, 7, while receives within a range are given 1 second
// whatever the request says. The single exchange behind it uses its own 3 seconds for the receive.
TEST_P(LinkWorkerRangeTest, OneExchangePerAddressInOrderWithOneSecondReceive) {
    const RangeCase& c = GetParam();
    StartWorker();
    SetRequest(Payload(c.first, "C10"), c.last, /*timeoutSeconds=*/7);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    // A single exchange behind the range shows where the range ended.
    SetRequest(Payload(77, "C9"), 0, 3);
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    // One result more than the range has addresses. For the range 9 to 4 it is the one from the
    // single exchange, which shows that the range was passed over and the worker went on.
    ASSERT_TRUE(WaitForResults(c.addresses.size() + 1));

    const auto results = Results();
    const auto sends = serial.Sends();
    const auto receiveTimeouts = serial.ReceiveTimeouts();
    ASSERT_EQ(results.size(), c.addresses.size() + 1);
    ASSERT_EQ(sends.size(), c.addresses.size() + 1);
    ASSERT_EQ(receiveTimeouts.size(), c.addresses.size() + 1);
    for (size_t i = 0; i < c.addresses.size(); ++i) {
        SCOPED_TRACE(i);
        const auto address = static_cast<uint8_t>(c.addresses[i]);
        EXPECT_EQ(results[i].message.message, WM_LINK_RANGE_STEP);
        // In a range step the parameter is the address, unlike a single exchange, where it tells
        // whether the receive ran.
        EXPECT_EQ(results[i].message.param, c.addresses[i]);
        EXPECT_EQ(results[i].message.result, 8);  // two payload bytes + 6
        EXPECT_EQ(results[i].reply, std::vector<uint8_t>({address, 'P'}));
        EXPECT_EQ(sends[i].payload, Payload(address, "C10"));
        EXPECT_EQ(sends[i].timeoutSeconds, 7);
        EXPECT_EQ(receiveTimeouts[i], 1);
    }
    EXPECT_EQ(results.back().message.message, WM_LINK_SINGLE_DONE);
    EXPECT_EQ(sends.back().payload, Payload(77, "C9"));
    EXPECT_EQ(receiveTimeouts.back(), 3);
}

// At 255 an 8-bit counter would wrap to 0 and go on, so the range that ends there checks the end
// condition.
INSTANTIATE_TEST_SUITE_P(Ranges, LinkWorkerRangeTest,
                         ::testing::Values(RangeCase{"ZeroToZeroOnce", 0, 0, {0}},
                                           RangeCase{"EndingAt255Ends", 253, 255, {253, 254, 255}},
                                           RangeCase{"FirstAboveLastDoesNothing", 9, 4, {}},
                                           RangeCase{
                                               "FiveAddresses", 10, 14, {10, 11, 12, 13, 14}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkWorkerTest, RangeStepWithFailedSendReportsSendCodeAndSkipsReceive) {
    // Scripts the first send only. The second falls back to success, so its result of 8 shows that
    // one failed address does not end the range.
    serial.ScriptSend(-2);
    StartWorker();
    SetRequest(Payload(1, "C10"), 2);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    ASSERT_TRUE(WaitForResults(2));

    const auto results = Results();
    EXPECT_EQ(results[0].message.result, -2);
    EXPECT_EQ(results[0].message.param, 1);
    EXPECT_EQ(results[1].message.result, 8);
    EXPECT_EQ(results[1].message.param, 2);
    // One receive for two addresses: the failed send was not followed by one.
    EXPECT_EQ(serial.ReceiveTimeouts().size(), 1u);
}

// ---- queued requests ---------------------------------------------------------------------

TEST_F(LinkWorkerTest, QuickPostsAreEachCarriedOutOnceInOrderWithTheirOwnFields) {
    Gate gate;
    // Holds the first exchange in its send, so the later posts queue up behind it and the request
    // fields change while it runs.
    serial.HoldFirstSendAt(&gate);
    StartWorker({&serial, &usb, nullptr, nullptr});

    // All posted while the first exchange is still running.
    SetRequest(Payload(1, "CA"), 0, 2);
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    SetRequest(Payload(2, "CB"), 0, 3, TransportKind::Rs232, /*sendDelayMs=*/0);
    ASSERT_TRUE(worker->Post(WM_LINK_DELAYED));
    // The range 3 to 4 gives two results, so the four posts lead to five.
    SetRequest(Payload(3, "CC"), 4, 4);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    SetRequest(Payload(5, "CD"), 0, 5, TransportKind::Usb);
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    SetRequest(Payload(9, "late"), 0, 9);  // written after the last post: must not leak into it
    gate.Open();
    ASSERT_TRUE(WaitForResults(5));

    const auto results = Results();
    ASSERT_EQ(results.size(), 5u);
    // Pairs of message and parameter. The parameter is the address for range steps and
    // `kReceiveRan` for the others.
    const std::vector<std::pair<int, int>> expected = {{WM_LINK_SINGLE_DONE, kReceiveRan},
                                                       {WM_LINK_DELAYED_DONE, kReceiveRan},
                                                       {WM_LINK_RANGE_STEP, 3},
                                                       {WM_LINK_RANGE_STEP, 4},
                                                       {WM_LINK_SINGLE_DONE, kReceiveRan}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results[i].message.message, expected[i].first) << i;
        EXPECT_EQ(results[i].message.param, expected[i].second) << i;
    }

    const auto serialSends = serial.Sends();
    // Four of the five exchanges use the serial transport; the last one names USB and must appear
    // there alone.
    ASSERT_EQ(serialSends.size(), 4u);
    EXPECT_EQ(serialSends[0].payload, Payload(1, "CA"));
    EXPECT_EQ(serialSends[0].timeoutSeconds, 2);
    EXPECT_EQ(serialSends[1].payload, Payload(2, "CB"));
    EXPECT_EQ(serialSends[1].timeoutSeconds, 3);
    EXPECT_EQ(serialSends[2].payload, Payload(3, "CC"));
    EXPECT_EQ(serialSends[3].payload, Payload(4, "CC"));
    const auto usbSends = usb.Sends();
    ASSERT_EQ(usbSends.size(), 1u);
    EXPECT_EQ(usbSends[0].payload, Payload(5, "CD"));
    EXPECT_EQ(usbSends[0].timeoutSeconds, 5);
}

TEST_F(LinkWorkerTest, OverlongRequestLengthIsClampedToLargestPayload) {
    StartWorker();
    {
        // Sets just the bytes and the length. The other fields keep their initial values, which
        // have to lead to the serial transport for the check below to hold.
        std::lock_guard lock(request.requestLock);
        request.requestBytes.fill('x');
        request.requestLength = 1000;
    }
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_EQ(serial.Sends().size(), 1u);
    EXPECT_EQ(serial.Sends()[0].payload.size(), static_cast<size_t>(LINK_PAYLOAD_MAX));
}

// ---- outcomes of one exchange --------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    LinkResult send;
    // Either a negative code or the size of the reply with its 6 extra bytes: 5 payload bytes give
    // 11.
    LinkResult receive;  // unused when the send fails
    std::vector<uint8_t> replyPayload;
    LinkResult expectedResult;
    int expectedParam;
    size_t expectedReceives;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkWorkerOutcomeTest : public LinkWorkerTest,
                              public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(LinkWorkerOutcomeTest, ResultAndReplyAreInPlaceWhenTheSinkRuns) {
    const OutcomeCase& c = GetParam();
    {
        // A reply from an earlier exchange, which a failed receive must not leave behind.
        std::lock_guard lock(request.replyLock);
        // Old content with a length of 9, so a worker that did not reset the length would show
        // nine 0xAB bytes in the sink.
        request.replyBytes.fill(0xAB);
        request.replyLength = 9;
    }
    serial.ScriptSend(c.send);
    // Queued even when the send fails; the count of receives below then shows that it was not
    // used.
    serial.ScriptReceive(c.receive, c.replyPayload);
    StartWorker();
    SetRequest(Payload(4, "C10"));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    ASSERT_TRUE(WaitForResults(1));

    const auto results = Results();
    EXPECT_EQ(results[0].message.message, WM_LINK_SINGLE_DONE);
    EXPECT_EQ(results[0].message.result, c.expectedResult);
    EXPECT_EQ(results[0].message.param, c.expectedParam);
    EXPECT_EQ(serial.ReceiveTimeouts().size(), c.expectedReceives);
    // After a failed send the reply buffer is not checked, because no receive ran that could have
    // changed it.
    if (c.expectedParam == kReceiveRan) {
        EXPECT_EQ(results[0].reply,
                  c.expectedResult >= 0 ? c.replyPayload : std::vector<uint8_t>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LinkWorkerOutcomeTest,
    ::testing::Values(
        OutcomeCase{"ReplyStored", 12, 11, {4, 'P', '1', '0', 'x'}, 11, kReceiveRan, 1},
        OutcomeCase{"SendFailsNoReceive", -3, 11, {}, -3, kSendFailed, 0},
        OutcomeCase{"OverlongPayloadRefused", -9, 11, {}, -9, kSendFailed, 0},
        OutcomeCase{"TimeoutClearsReply", 12, -1, {}, -1, kReceiveRan, 1},
        OutcomeCase{"CrcErrorClearsReply", 12, -5, {}, -5, kReceiveRan, 1},
        OutcomeCase{"NakClearsReply", 12, -6, {}, -6, kReceiveRan, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- unserved interfaces ------------------------------------------------------------------

struct UnservedCase {
    const char* name;
    TransportKind kind;
};
void PrintTo(const UnservedCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkWorkerUnservedTest : public LinkWorkerTest,
                               public ::testing::WithParamInterface<UnservedCase> {};

TEST_P(LinkWorkerUnservedTest, EveryExchangeFailsWithTimeoutCode) {
    // Entry 3 is given a transport here, and still must not be used.
    ScriptedTransport udp{"udp", &log};
    // The USB entry is null and the serial one is filled, so a worker that fell back to another
    // transport would be caught by the empty send lists below.
    StartWorker({&serial, nullptr, nullptr, &udp});
    SetRequest(Payload(5, "C10"), 0, 1, GetParam().kind);
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    // First and last address are both 5, so the range has one step and the test gets two results
    // in total.
    SetRequest(Payload(5, "C10"), 5, 1, GetParam().kind);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    ASSERT_TRUE(WaitForResults(2));
    // End it before `udp` goes away (it may already be ending after the range).
    worker->RequestStop();
    worker->Post(WM_LINK_QUIT);
    ASSERT_TRUE(worker->WaitForEnd(kBound));

    const auto results = Results();
    EXPECT_EQ(results[0].message.result, -1);
    EXPECT_EQ(results[0].message.param, kSendFailed);
    EXPECT_EQ(results[1].message.result, -1);
    // The code is -1 as for the single exchange, but a range step still carries the address and
    // not `kSendFailed`.
    EXPECT_EQ(results[1].message.param, 5);
    EXPECT_TRUE(udp.Sends().empty());
    EXPECT_TRUE(serial.Sends().empty());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, LinkWorkerUnservedTest,
                         ::testing::Values(UnservedCase{"MissingUsb", TransportKind::Usb},
                                           UnservedCase{"EthernetUdp", TransportKind::EthernetUdp}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- delayed requests -------------------------------------------------------------------

TEST_F(LinkWorkerTest, DelayedRequestIsNotSentBeforeItsDelay) {
    StartWorker();
    SetRequest(Payload(2, "C10"), 0, 1, TransportKind::Rs232, /*sendDelayMs=*/30);
    // Taken before the post, so time spent in posting can only lengthen the measured gap and not
    // make a correct delay look too short.
    const auto posted = std::chrono::steady_clock::now();
    ASSERT_TRUE(worker->Post(WM_LINK_DELAYED));
    ASSERT_TRUE(WaitForResults(1));

    const auto results = Results();
    EXPECT_EQ(results[0].message.message, WM_LINK_DELAYED_DONE);
    EXPECT_EQ(results[0].message.param, kReceiveRan);
    ASSERT_EQ(serial.Sends().size(), 1u);
    // Compares with the time the transport stored in Send, not with the arrival of the result.
    // There is no upper bound, since a loaded machine may be late.
    EXPECT_GE(serial.Sends()[0].at - posted, 30ms);
}

// ---- the synchronous hand-off -------------------------------------------------------------

TEST_F(LinkWorkerTest, NextExchangeWaitsUntilTheSinkHasReturned) {
    // The first result's sink holds on for a while; had the worker not waited for it, the second
    // send would show up in the log before the sink's end.
    int calls = 0;
    // `calls` needs no lock because the sink alone uses it, and the worker calls the sink one
    // result at a time.
    StartWorker({&serial, nullptr, nullptr, nullptr}, [&](const LinkResultMessage&) {
        if (++calls == 1) {
            // With a correct worker the second send cannot come yet, so this runs into its 200 ms
            // limit. The outcome is not checked here; the order in the log decides.
            log.WaitForCount("serial send", 2, 200ms);
        }
        log.Add("sink end");
    });
    SetRequest(Payload(1, "C10"));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    ASSERT_TRUE(WaitForResults(2));
    // "result" is logged before the extra sink runs, so the wait above does not cover the last
    // "sink end". This one does, and it also keeps `calls` alive until the sink is done with it.
    ASSERT_TRUE(log.WaitForCount("sink end", 2, kBound));

    const std::vector<std::string> expected = {"serial send", "serial receive", "result",
                                               "sink end",    "serial send",    "serial receive",
                                               "result",      "sink end"};
    EXPECT_EQ(log.Events(), expected);
}

// ---- stopping --------------------------------------------------------------------------

TEST_F(LinkWorkerTest, StopFlagAloneLeavesIdleWorkerWaitingAndEndsItAfterNextMessage) {
    StartWorker();
    // Set while the worker has nothing to do. It is looked at after a message has been handled, so
    // the next request is still carried out in full.
    worker->RequestStop();
    SetRequest(Payload(1, "C10"));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));  // still taken: the idle worker has not ended
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_TRUE(worker->WaitForEnd(kBound));
    EXPECT_FALSE(worker->IsRunning());
    // After the end Post refuses the message, and the send count stays at 1.
    EXPECT_FALSE(worker->Post(WM_LINK_SINGLE));
    EXPECT_EQ(serial.Sends().size(), 1u);
}

TEST_F(LinkWorkerTest, QuitMessageEndsIdleWorkerAndUnknownMessagesAreIgnored) {
    StartWorker();
    // Post accepts a number the worker does not know. The worker drops it without a result, so the
    // one result below comes from the request behind it.
    ASSERT_TRUE(worker->Post(1234));
    SetRequest(Payload(1, "C10"));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(worker->IsRunning());

    ASSERT_TRUE(worker->Post(WM_LINK_QUIT));
    ASSERT_TRUE(worker->WaitForEnd(kBound));
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_FALSE(worker->Post(WM_LINK_SINGLE));
    EXPECT_EQ(serial.Sends().size(), 1u);
}

TEST_F(LinkWorkerTest, StopWhileBusyEndsAfterTheRunningExchange) {
    Gate gate;
    serial.HoldFirstSendAt(&gate);
    StartWorker();
    SetRequest(Payload(1, "C10"));
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    // Stays in the queue behind the held exchange and must be dropped once the stop flag is seen.
    ASSERT_TRUE(worker->Post(WM_LINK_SINGLE));
    // Set before the gate opens, so the flag is there when the first exchange finishes. Even if
    // the worker had not yet taken that message, it would carry out this one and then end.
    worker->RequestStop();
    gate.Open();
    ASSERT_TRUE(worker->WaitForEnd(kBound));
    EXPECT_EQ(Results().size(), 1u);
    EXPECT_EQ(serial.Sends().size(), 1u);
}

TEST_F(LinkWorkerTest, StopCutsRangePauseShortAndDropsTheRestOfTheRange) {
    StartWorker();
    // Longer than any bound in the test, so the worker can end in time only if the stop interrupts
    // the pause.
    worker->SetRangeStepPause(std::chrono::hours(1));
    SetRequest(Payload(1, "C10"), 5);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    // The first address has been reported, so the worker is in the pause before address 2 or about
    // to enter it; the stop has to work in both cases.
    ASSERT_TRUE(WaitForResults(1));
    worker->RequestStop();
    ASSERT_TRUE(worker->WaitForEnd(kBound));
    EXPECT_EQ(Results().size(), 1u);
    EXPECT_EQ(serial.Sends().size(), 1u);
}

TEST_F(LinkWorkerTest, StopCutsSendDelayShortAndNothingIsSent) {
    StartWorker();
    // One hour in milliseconds, so a delay that was not cut short would exceed the wait below.
    SetRequest(Payload(1, "C10"), 0, 1, TransportKind::Rs232, /*sendDelayMs=*/3600 * 1000);
    ASSERT_TRUE(worker->Post(WM_LINK_DELAYED));
    // May come before the worker has taken the message or while it waits. Either way the delay
    // ends without a send and without a result.
    worker->RequestStop();
    ASSERT_TRUE(worker->WaitForEnd(kBound));
    EXPECT_TRUE(Results().empty());
    EXPECT_TRUE(serial.Sends().empty());
}

TEST_F(LinkWorkerTest, DestructorEndsABusyWorker) {
    StartWorker();
    worker->SetRangeStepPause(std::chrono::hours(1));
    SetRequest(Payload(1, "C10"), 200);
    ASSERT_TRUE(worker->Post(WM_LINK_RANGE));
    // Also sets the pointer to null, so TearDown does not touch the worker again.
    worker.reset();  // must neither hang in the pause nor run the other 199 addresses
    // Address 1 is still sent, even if the destructor starts before the worker has taken the
    // range: a message already posted gets its first exchange, and then the stop takes effect.
    EXPECT_EQ(serial.Sends().size(), 1u);
}

}  // namespace
