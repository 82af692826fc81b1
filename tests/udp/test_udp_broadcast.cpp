/*
 * Checks how a broadcast's destination is found and how its datagram is sent, from the choice of a
 * host address and the reading of address and port texts up to real sends over loopback. The first
 * part is table-driven: each case struct holds an input and its expected outcome, and one
 * parameterized test runs through the table. The second part gives a broadcaster and a Listener
 * the same free port, sends, and compares what arrived with a frame built here. The Listener has
 * to be bound before the send, since a datagram to a port nobody holds is lost. A successful send
 * reports the time-out code, because no reply is awaited.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "free_udp_port.h"
#include "link_frame.h"
#include "udp_broadcast.h"
#include "udp_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct BroadcastAddressCase {
    Ipv4 host;
    Ipv4 broadcast;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BroadcastAddressCase& c, std::ostream* os) {
    *os << Ipv4Text(c.host) << " -> " << Ipv4Text(c.broadcast);
}

class BroadcastAddressTest : public ::testing::TestWithParam<BroadcastAddressCase> {};

TEST_P(BroadcastAddressTest, KeepsTheFirstThreeNumbers) {
    EXPECT_EQ(BroadcastAddressOf(GetParam().host), GetParam().broadcast);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, BroadcastAddressTest,
    ::testing::Values(BroadcastAddressCase{{10, 0, 0, 5}, {10, 0, 0, 255}},
                      BroadcastAddressCase{{192, 168, 2, 37}, {192, 168, 2, 255}},
                      BroadcastAddressCase{{172, 16, 254, 255}, {172, 16, 254, 255}},
                      BroadcastAddressCase{{127, 0, 0, 1}, {127, 0, 0, 255}},
                      BroadcastAddressCase{{0, 0, 0, 0}, {0, 0, 0, 255}}));

// The addresses the host name resolves to, those of the network interfaces, and the one expected;
// nothing means that no address is usable.
struct PickCase {
    std::vector<Ipv4> name;
    std::vector<Ipv4> interfaces;
    std::optional<Ipv4> picked;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    for (const Ipv4& address : c.name) {
        *os << "name " << Ipv4Text(address) << ' ';
    }
    for (const Ipv4& address : c.interfaces) {
        *os << "if " << Ipv4Text(address) << ' ';
    }
    *os << "picks " << (c.picked ? Ipv4Text(*c.picked) : std::string("none"));
}

class PickHostAddressTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickHostAddressTest, TakesTheFirstAddressThatIsNotLoopback) {
    EXPECT_EQ(PickHostAddress(GetParam().name, GetParam().interfaces), GetParam().picked);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PickHostAddressTest,
    ::testing::Values(
        PickCase{{{10, 0, 0, 5}, {192, 168, 2, 37}}, {{172, 16, 0, 1}}, Ipv4{10, 0, 0, 5}},
        PickCase{{{127, 0, 1, 1}, {10, 0, 0, 5}}, {}, Ipv4{10, 0, 0, 5}},
        PickCase{{{127, 0, 1, 1}}, {{127, 0, 0, 1}, {192, 168, 2, 37}}, Ipv4{192, 168, 2, 37}},
        PickCase{{}, {{10, 1, 2, 3}}, Ipv4{10, 1, 2, 3}},
        PickCase{{{127, 0, 1, 1}}, {{127, 0, 0, 1}}, std::nullopt},
        PickCase{{}, {}, std::nullopt}));

struct ParseCase {
    const char* text;
    std::optional<Ipv4> parsed;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseIpv4Test : public ::testing::TestWithParam<ParseCase> {};

// The whole text has to match, so a trailing dot or space, a sign or a fifth number refuses it.
// "0001.2.3.4" is refused for its form, as the value 1 would be in range. "localhost" is accepted
// as a word, while another name such as "station" is not.
TEST_P(ParseIpv4Test, TakesOnlyFourNumbersUpTo255) {
    EXPECT_EQ(ParseIpv4(GetParam().text), GetParam().parsed) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIpv4Test,
    ::testing::Values(ParseCase{"127.0.0.1", Ipv4{127, 0, 0, 1}},
                      ParseCase{"localhost", Ipv4{127, 0, 0, 1}},
                      ParseCase{"192.168.2.11", Ipv4{192, 168, 2, 11}},
                      ParseCase{"255.255.255.255", Ipv4{255, 255, 255, 255}},
                      ParseCase{"256.0.0.1", std::nullopt}, ParseCase{"1.2.3", std::nullopt},
                      ParseCase{"1.2.3.4.5", std::nullopt}, ParseCase{"1.2.3.", std::nullopt},
                      ParseCase{"-1.2.3.4", std::nullopt}, ParseCase{"1.2.3.4 ", std::nullopt},
                      ParseCase{"0001.2.3.4", std::nullopt}, ParseCase{"", std::nullopt},
                      ParseCase{"station", std::nullopt}, ParseCase{"192.168.+2.11", std::nullopt},
                      ParseCase{"0192.168.2.11", std::nullopt}));

// The port is compared only when the text is expected to parse; the 0 in the refused cases is a
// filler.
struct HostPortCase {
    const char* text;
    bool parsed;
    uint16_t port;
};

void PrintTo(const HostPortCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseHostPortTest : public ::testing::TestWithParam<HostPortCase> {};

TEST_P(ParseHostPortTest, TakesAnIpv4AddressAndAPortUpTo65535) {
    const std::optional<HostPort> parsed = ParseHostPort(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().parsed);
    if (parsed) {
        EXPECT_EQ(parsed->port, GetParam().port);
        EXPECT_EQ(parsed->address, (Ipv4{127, 0, 0, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseHostPortTest,
                         ::testing::Values(HostPortCase{"127.0.0.1:7500", true, 7500},
                                           HostPortCase{"localhost:1", true, 1},
                                           HostPortCase{"127.0.0.1:65535", true, 65535},
                                           HostPortCase{"127.0.0.1:65536", false, 0},
                                           HostPortCase{"127.0.0.1:0", false, 0},
                                           HostPortCase{"127.0.0.1:+7500", false, 0},
                                           HostPortCase{"127.0.0.1: 7500", false, 0},
                                           HostPortCase{"127.0.0.1:", false, 0},
                                           HostPortCase{"127.0.0.1", false, 0},
                                           HostPortCase{"127.0.0.1:75x", false, 0},
                                           HostPortCase{"127.0.+0.1:7500", false, 0}));

struct SplitCase {
    const char* text;
    unsigned lowestPort;
    std::optional<std::string> host;  // nothing: refused
    uint16_t port;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" from port " << c.lowestPort;
}

class SplitHostPortTest : public ::testing::TestWithParam<SplitCase> {};

// The host part is returned as text and need not be an IPv4 address: "broker.lan" passes, and
// "a:b:80" gives host "a:b" with port 80. The port allows digits only, so "+80" and "8 0" are
// refused.
TEST_P(SplitHostPortTest, SplitsAtTheLastColonAndReadsThePortStrictly) {
    const SplitCase& c = GetParam();
    const std::optional<HostAndPort> split = SplitHostPort(c.text, c.lowestPort);
    ASSERT_EQ(split.has_value(), c.host.has_value());
    // The assertion above ends the test when only one side has a value, so the expected host can
    // be read here.
    if (split) {
        EXPECT_EQ(split->host, *c.host);
        EXPECT_EQ(split->port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitHostPortTest,
                         ::testing::Values(SplitCase{"broker.lan:1883", 1, "broker.lan", 1883},
                                           SplitCase{"127.0.0.1:0", 0, "127.0.0.1", 0},
                                           SplitCase{"127.0.0.1:0", 1, std::nullopt, 0},
                                           SplitCase{"a:b:80", 1, "a:b", 80},
                                           SplitCase{"host:+80", 1, std::nullopt, 0},
                                           SplitCase{"host:65536", 0, std::nullopt, 0},
                                           SplitCase{"host:", 0, std::nullopt, 0},
                                           SplitCase{"host", 0, std::nullopt, 0},
                                           SplitCase{"host:8 0", 0, std::nullopt, 0}));

// A socket on a loopback address that collects what reaches it.
class Listener {
  public:
    // The port is converted to network order, but the address bytes are copied as they stand
    // because an Ipv4 already holds them in that order. A failed step leaves Bound() false, which
    // a test must check first, or an empty result would prove nothing.
    Listener(const Ipv4& address, uint16_t port) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        std::memcpy(&local.sin_addr.s_addr, address.data(), 4);
        // Zero seconds and 300,000 microseconds, the 300 ms after which a receive gives up.
        timeval wait{0, 300000};
        bound_ = socket_.Valid() &&
                 bind(socket_.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                 setsockopt(socket_.Fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
    }
    bool Bound() const { return bound_; }
    // Every datagram that arrives within 300 ms of the one before.
    std::vector<Bytes> Datagrams() {
        std::vector<Bytes> all;
        uint8_t buffer[1024];
        for (;;) {
            const ssize_t n = recv(socket_.Fd(), buffer, sizeof buffer, 0);
            // A receive that times out returns -1, and this is the normal way out, so each call
            // lasts at least 300 ms after the last datagram. An empty datagram returns 0 and is
            // kept as an empty entry.
            if (n < 0) {
                return all;
            }
            all.emplace_back(buffer, buffer + n);
        }
    }

  private:
    UdpSocket socket_;
    bool bound_ = false;
};

// The buffer starts at the largest frame size and is then cut to the length BuildFrame returns.
// The expected bytes come from the link's own frame builder, so these tests do not pin down the
// frame's layout.
Bytes FrameOf(const Bytes& payload) {
    Bytes frame(kFrameMaxSize);
    frame.resize(static_cast<size_t>(
        BuildFrame(payload.data(), static_cast<int>(payload.size()), frame.data())));
    return frame;
}

class UdpBroadcastTest : public ::testing::Test {
  protected:
    // Each test takes its own free port, so that a Listener can bind it. A 0 means none was found,
    // and the test stops there.
    void SetUp() override {
        port = FreeUdpPort();
        ASSERT_NE(port, 0);
        broadcaster.SetPort(port);
        // Never the real network: a test that forgets the destination finds no host address.
        broadcaster.SetHostLookup([] { return std::nullopt; });
    }

    uint16_t port = 0;
    UdpBroadcaster broadcaster;
    // Address 0 followed by the command text, seven bytes before framing.
    const Bytes payload{0, 'C', '5', '1', '3', '5', '0'};
};

// Comparing with a list of exactly one frame also rules out a second datagram.
TEST_F(UdpBroadcastTest, OneDatagramReachesTheDestinationAndNothingIsAwaited) {
    Listener listener({127, 0, 0, 1}, port);
    ASSERT_TRUE(listener.Bound());
    broadcaster.SetDestination({127, 0, 0, 1}, port);

    EXPECT_EQ(broadcaster.SendBroadcast(payload.data(), static_cast<int>(payload.size())),
              link_result::kTimeout);
    EXPECT_EQ(broadcaster.LastProblem(), "");
    EXPECT_EQ(listener.Datagrams(), std::vector<Bytes>{FrameOf(payload)});
}

TEST_F(UdpBroadcastTest, DestinationIsFormedFromTheHostAddress) {
    Listener listener({127, 0, 0, 255}, port);
    ASSERT_TRUE(listener.Bound());
    broadcaster.SetHostLookup([] { return Ipv4{127, 0, 0, 9}; });

    EXPECT_EQ(broadcaster.SendBroadcast(payload.data(), static_cast<int>(payload.size())),
              link_result::kTimeout);
    EXPECT_EQ(listener.Datagrams(), std::vector<Bytes>{FrameOf(payload)});
}

// Relies on the fixture's lookup, which finds no host address, and on no destination being set.
// The failure must come with both its own code and a text that tells the user why.
TEST_F(UdpBroadcastTest, HostWithoutIpv4AddressSendsNothing) {
    EXPECT_EQ(broadcaster.SendBroadcast(payload.data(), static_cast<int>(payload.size())),
              link_result::kTransportFail4);
    EXPECT_EQ(broadcaster.LastProblem(), kNoHostAddressText);
}

TEST_F(UdpBroadcastTest, OverLongPayloadIsRefused) {
    Listener listener({127, 0, 0, 1}, port);
    ASSERT_TRUE(listener.Bound());
    broadcaster.SetDestination({127, 0, 0, 1}, port);
    // One byte over the limit, the shortest payload that must be refused. The parentheses matter:
    // they ask for that many 'C' bytes, where braces would make a list of two values.
    const Bytes tooLong(LINK_PAYLOAD_MAX + 1, 'C');

    EXPECT_EQ(broadcaster.SendBroadcast(tooLong.data(), static_cast<int>(tooLong.size())),
              link_result::kLengthError);
    // The error code alone would not show that nothing was sent, so the Listener waits out its 300
    // ms as well.
    EXPECT_TRUE(listener.Datagrams().empty());
}

}  // namespace
