/*
 * Tests a complete request and reply over real loopback sockets: time budget, repeated sending,
 * status replies, split replies, sender check and shutdown. Most tests start a peer, point the
 * transport at its port, run Exchange() and then compare the result, the time taken and the number
 * of requests the peer saw. The simulated bus stands in for a well-formed station with optional
 * faults, while the scripted station gives exact bytes, senders and delays. After each test the
 * fixture checks that the transport's local port can be bound again.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "free_udp_port.h"
#include "link_frame.h"
#include "scripted_udp_station.h"
#include "sim_over_udp.h"
#include "udp_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

constexpr Ipv4 kLoopback{127, 0, 0, 1};

Bytes Reply(uint8_t status, const std::string& payload) {
    // A reply is six bytes longer than its payload, so the four bytes of "\x01P10" make a reply of
    // ten.
    Bytes reply(payload.size() + 6);
    BuildReply(status, reinterpret_cast<const uint8_t*>(payload.data()),
               static_cast<int>(payload.size()), reply.data());
    return reply;
}

Bytes WithBadCrc(Bytes reply) {
    // Inverting the last byte always changes it, for example 0x3A to 0xC5, so the check must fail
    // while the length stays right.
    reply.back() ^= 0xFF;
    return reply;
}

// Uses the steady clock, so a change of the system time cannot upset the limits below.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

class UdpExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        localPort = FreeUdpPort();
        ASSERT_NE(localPort, 0);
        transport.SetLocalPort(localPort);
    }

    // Every way out of an exchange must have closed its socket: the local port is free again.
    void TearDown() override {
        UdpSocket probe;
        EXPECT_TRUE(probe.BindAnyAddress(localPort)) << "an exchange left its socket open";
    }

    // Stages address + command and runs the exchange; the reply payload lands in `reply`.
    LinkResult Exchange(const std::string& command, int timeoutSeconds, uint8_t address = 1) {
        Bytes payload{address};
        payload.insert(payload.end(), command.begin(), command.end());
        const int n = static_cast<int>(payload.size());
        EXPECT_EQ(transport.UdpFrame(payload.data(), n, timeoutSeconds), n + 5);
        uint8_t out[LINK_PAYLOAD_MAX] = {};
        int length = -1;
        const LinkResult r = transport.UdpExchange(out, &length, timeoutSeconds);
        // After a failure the reply is emptied, so ReplyText() cannot show bytes from an earlier
        // exchange.
        reply.assign(out, out + (r >= 0 ? length : 0));
        return r;
    }

    std::string ReplyText() const { return std::string(reply.begin(), reply.end()); }

    uint16_t localPort = 0;
    UdpTransport transport;
    Bytes reply;
};

class UdpModelTest : public UdpExchangeTest, public ::testing::WithParamInterface<int> {};

TEST_P(UdpModelTest, StatusRequestIsAnswered) {
    SimOverUdp sim(GetParam(), 1);
    ASSERT_TRUE(sim.Ok());
    transport.SetEndpoint(kLoopback, sim.Port());

    const LinkResult r = Exchange("C10", 1);
    ASSERT_GT(r, 0);
    // The result counts the whole reply frame, six bytes more than the payload that was handed
    // out.
    EXPECT_EQ(r, static_cast<int>(reply.size()) + 6);
    EXPECT_EQ(ReplyText().substr(0, 4), std::string("\x01P10", 4));
    EXPECT_EQ(sim.Requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, UdpModelTest, ::testing::Values(3310, 3420, 3480, 7640));

class UdpTimeoutTest : public UdpExchangeTest, public ::testing::WithParamInterface<int> {};

TEST_P(UdpTimeoutTest, SilentStationTimesOutAfterTheWholeBudget) {
    SimOverUdp sim(3420, 1);
    ASSERT_TRUE(sim.Ok());
    transport.SetEndpoint(kLoopback, sim.Port());
    const int seconds = GetParam();

    const auto start = Clock::now();
    EXPECT_EQ(Exchange("C10", seconds, 9), link_result::kTimeout);  // nobody has address 9
    const long long elapsed = MsSince(start);
    // 20 ms of slack below allows for timer rounding; the 700 ms above allow for a slow machine
    // but would not cover a second attempt with a budget of its own.
    EXPECT_GE(elapsed, seconds * 1000 - 20);
    EXPECT_LT(elapsed, seconds * 1000 + 700);
    EXPECT_EQ(sim.Requests(), 1) << "a time-out is not a reason to send again";
}

INSTANTIATE_TEST_SUITE_P(Budgets, UdpTimeoutTest, ::testing::Values(1, 5));

// An expected value above 0 stands for any good reply, since the exact length is not compared.
struct CrcCase {
    int corrupted;  // replies with a bad CRC before good ones
    LinkResult expected;
};

void PrintTo(const CrcCase& c, std::ostream* os) {
    *os << c.corrupted << " bad CRC, then " << c.expected;
}

class UdpCrcTest : public UdpExchangeTest, public ::testing::WithParamInterface<CrcCase> {};

TEST_P(UdpCrcTest, BadCrcSendsAgainUpToFiveAttempts) {
    SimOverUdp sim(3480, 1);
    ASSERT_TRUE(sim.Ok());
    transport.SetEndpoint(kLoopback, sim.Port());
    SimFault fault;
    fault.kind = SimFaultKind::CorruptCrc;
    fault.count = GetParam().corrupted;
    sim.bus.WithStation(1, [&](SimStation& s) { s.SetFault(fault); });

    const LinkResult r = Exchange("C1F", 1);
    if (GetParam().expected > 0) {
        EXPECT_GT(r, 0);
        EXPECT_EQ(ReplyText().substr(0, 4), std::string("\x01P1F", 4));
    } else {
        EXPECT_EQ(r, GetParam().expected);
    }
    // Both cases end at five requests: four bad replies and a good fifth, or five bad ones, after
    // which the transport gives up with kCrcError.
    EXPECT_EQ(sim.Requests(), 5);
}

INSTANTIATE_TEST_SUITE_P(Attempts, UdpCrcTest,
                         ::testing::Values(CrcCase{4, 1}, CrcCase{5, link_result::kCrcError}));

TEST_F(UdpExchangeTest, ResendsShareTheFirstAttemptsBudget) {
    ScriptedUdpStation station;
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    // Every bad reply comes 300 ms after its request: the fourth would come after the second.
    for (int i = 0; i < 5; ++i) {
        // Requests leave at about 0, 300, 600 and 900 ms. The reply to the fourth would come at
        // 1200 ms, past the one-second budget, so the exchange times out after four requests and
        // the fifth answer stays unused.
        station.Answer({{kLoopback, WithBadCrc(Reply(kStatusAck, "\x01P10")), milliseconds(300)}});
    }

    const auto start = Clock::now();
    EXPECT_EQ(Exchange("C10", 1), link_result::kTimeout);
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_EQ(station.Requests().size(), 4u);
}

struct StatusCase {
    SimFaultKind fault;
    LinkResult expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << "fault " << static_cast<int>(c.fault) << ", then " << c.expected;
}

class UdpStatusTest : public UdpExchangeTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(UdpStatusTest, RefusalEndsAtOnceWithoutSendingAgain) {
    SimOverUdp sim(3420, 1);
    ASSERT_TRUE(sim.Ok());
    transport.SetEndpoint(kLoopback, sim.Port());
    SimFault fault;
    fault.kind = GetParam().fault;
    sim.bus.WithStation(1, [&](SimStation& s) { s.SetFault(fault); });

    const auto start = Clock::now();
    // The budget is five seconds, so ending within one second shows that the refusal itself ended
    // the exchange and not the time-out.
    EXPECT_EQ(Exchange("C51300", 5), GetParam().expected);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(sim.Requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UdpStatusTest,
                         ::testing::Values(StatusCase{SimFaultKind::Nak, link_result::kNak},
                                           StatusCase{SimFaultKind::Busy, link_result::kBusy},
                                           StatusCase{SimFaultKind::BadStatus,
                                                      link_result::kBadStatus}));

TEST_F(UdpExchangeTest, ReplySplitOverTwoDatagramsIsAssembled) {
    SimOverUdp sim(3480, 1);
    ASSERT_TRUE(sim.Ok());
    transport.SetEndpoint(kLoopback, sim.Port());
    // A first exchange without a fault records the reply that the split one must reproduce.
    ASSERT_GT(Exchange("C1F", 1), 0);
    const Bytes whole = reply;

    SimFault fault;
    fault.kind = SimFaultKind::Pieces;
    // Rounds half of the reply frame up, so that two pieces always cover it: a payload of 9 makes
    // 15 bytes, and (9 + 7) / 2 = 8 gives pieces of 8 and 7.
    fault.pieceSize = static_cast<int>(whole.size() + 6 + 1) / 2;  // two datagrams
    fault.pauseMs = 50;
    sim.bus.WithStation(1, [&](SimStation& s) { s.SetFault(fault); });
    EXPECT_EQ(Exchange("C1F", 1), static_cast<int>(whole.size()) + 6);
    EXPECT_EQ(reply, whole);
}

TEST_F(UdpExchangeTest, LongReplyIsAcceptedAndTheFrameGoesOutAsBuilt) {
    ScriptedUdpStation station;
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    std::string payload = "\x01P1F";
    // Fills the payload from 4 to 150 bytes with values from 0x80 to 0xEF, starting over after 112
    // of them. This also checks that bytes above 0x7F come through unchanged; with the six extra
    // bytes the result is 156.
    for (int i = 0; payload.size() < 150; ++i) {
        payload += static_cast<char>(0x80 + i % 0x70);
    }
    station.Answer({{kLoopback, Reply(kStatusAck, payload)}});

    EXPECT_EQ(Exchange("C1F", 1), 156);
    EXPECT_EQ(ReplyText(), payload);
    const uint8_t request[] = {1, 'C', '1', 'F'};
    Bytes frame(kFrameMaxSize);
    frame.resize(static_cast<size_t>(BuildFrame(request, 4, frame.data())));
    ASSERT_EQ(station.Requests().size(), 1u);
    EXPECT_EQ(station.Requests()[0], frame);
}

TEST_F(UdpExchangeTest, OverLongPayloadIsRefusedBeforeAnythingIsStaged) {
    const Bytes payload(LINK_PAYLOAD_MAX + 1, 'C');
    EXPECT_EQ(transport.UdpFrame(payload.data(), LINK_PAYLOAD_MAX + 1, 1),
              link_result::kLengthError);
    // The limit itself is still accepted and gives a frame of exactly the largest size.
    EXPECT_EQ(transport.UdpFrame(payload.data(), LINK_PAYLOAD_MAX, 1), kFrameMaxSize);
}

TEST_F(UdpExchangeTest, DatagramFromAnotherAddressIsPassedOver) {
    ScriptedUdpStation station;
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    // The stranger's reply is well formed and comes first, so only its sender address can rule it
    // out. The transport must then go on waiting for the real reply 200 ms later.
    station.Answer({{{127, 0, 0, 2}, Reply(kStatusAck, "\x01P10 stranger")},
                    {kLoopback, Reply(kStatusAck, "\x01P10 station"), milliseconds(200)}});

    EXPECT_GT(Exchange("C10", 1), 0);
    EXPECT_EQ(ReplyText(), "\x01P10 station");
}

TEST_F(UdpExchangeTest, ForeignDatagramsDoNotStretchTheBudget) {
    ScriptedUdpStation station;
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    station.Answer({{{127, 0, 0, 2}, Reply(kStatusAck, "\x01P10")},
                    {{127, 0, 0, 2}, Reply(kStatusAck, "\x01P10"), milliseconds(600)}});

    const auto start = Clock::now();
    EXPECT_EQ(Exchange("C10", 1), link_result::kTimeout);
    const long long elapsed = MsSince(start);
    // Datagrams from a stranger must not end the wait early either.
    EXPECT_GE(elapsed, 980);
    EXPECT_LT(elapsed, 1700);
}

TEST_F(UdpExchangeTest, TakenLocalPortFailsWithoutSending) {
    ScriptedUdpStation station;
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    {
        UdpSocket other;  // another program holding the port
        ASSERT_TRUE(other.BindAnyAddress(localPort));
        EXPECT_EQ(Exchange("C10", 1), link_result::kUdpPortUnavailable);
    }
    // Gives the station's thread time to record a request, had one been sent, before the list is
    // checked.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(station.Requests().empty());
}

TEST_F(UdpExchangeTest, ShutdownEndsAWaitingExchangeAndLaterOnesAtOnce) {
    ScriptedUdpStation station;  // silent
    ASSERT_TRUE(station.Ok());
    transport.SetEndpoint(kLoopback, station.Port());
    // Shutdown comes from another thread because Exchange() blocks this one. At 200 ms the
    // exchange is well inside its five-second budget, so an end before 1500 ms must come from the
    // shutdown.
    std::thread closer([this] {
        std::this_thread::sleep_for(milliseconds(200));
        transport.Shutdown();
    });

    auto start = Clock::now();
    EXPECT_EQ(Exchange("C10", 5), link_result::kTimeout);
    EXPECT_LT(MsSince(start), 1500);
    closer.join();

    // The shutdown lasts: a new exchange also returns kTimeout without waiting out its budget.
    start = Clock::now();
    EXPECT_EQ(Exchange("C10", 5), link_result::kTimeout);
    EXPECT_LT(MsSince(start), 500);
}

}  // namespace
