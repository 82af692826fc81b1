// The reply assembly of the network link, fed scripted datagrams without a socket.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link_frame.h"
#include "udp_reply_assembly.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr Ipv4 kStation{127, 0, 0, 1};
constexpr Ipv4 kOther{10, 0, 0, 9};

struct Datagram {
    Ipv4 from;
    Bytes bytes;
    LinkResult fails = 0;  // a negative result instead of a datagram
};

// The optional trailing bytes follow a complete reply, to make a datagram longer than the reply it
// carries.
Bytes Reply(const std::string& payload, size_t trailing = 0) {
    Bytes reply(payload.size() + 6);
    BuildReply(kStatusAck, reinterpret_cast<const uint8_t*>(payload.data()),
               static_cast<int>(payload.size()), reply.data());
    reply.insert(reply.end(), trailing, 0xEE);
    return reply;
}

// Copies the bytes from `from` up to but not including `to`, so parts that share a boundary join
// without a gap or overlap.
Bytes Part(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

struct AssemblyCase {
    // Also used as the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<Datagram> datagrams;
    LinkResult result;  // expected; > 0: the bytes taken
    std::string payload;
};

void PrintTo(const AssemblyCase& c, std::ostream* os) {
    *os << c.name;
}

class UdpReplyAssemblyTest : public ::testing::TestWithParam<AssemblyCase> {};

// Puts a scripted reader in place of the socket: each call hands out the next datagram or its
// failure, and once the list is used up it reports a time-out, so the assembly cannot wait for
// ever.
TEST_P(UdpReplyAssemblyTest, TakesOnlyTheStationsBytes) {
    const AssemblyCase& c = GetParam();
    size_t next = 0;
    const DatagramRead read = [&](uint8_t* at, int room, Ipv4* from) -> LinkResult {
        // The assembly must never ask for more than its receive buffer can hold.
        EXPECT_LE(room, kUdpReceiveBufferSize);
        if (next == c.datagrams.size()) {
            return link_result::kTimeout;
        }
        const Datagram& d = c.datagrams[next++];
        if (d.fails < 0) {
            return d.fails;
        }
        // Cuts a datagram to the room offered, as recv does, and drops the rest.
        const size_t n = std::min(d.bytes.size(), static_cast<size_t>(room));
        std::copy_n(d.bytes.begin(), n, at);
        *from = d.from;
        return static_cast<LinkResult>(n);
    };
    uint8_t payload[LINK_PAYLOAD_MAX] = {};
    int length = -1;
    EXPECT_EQ(AssembleUdpReply(read, kStation, payload, &length), c.result);
    // On a failure only the result is compared; payload and length are not looked at.
    if (c.result > 0) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), static_cast<size_t>(length)),
                  c.payload);
    }
}

// Eight payload bytes and six more make the 14 expected below. Split at 5, the parts have 5 and 9
// bytes, and the foreign datagram between them must not get into the result. With 400 trailing
// bytes the datagram has 414, of which only kUdpReceiveBufferSize are taken, and the payload at
// its start is still found.
const Bytes kStatus = Reply("\x01P1A0350");

INSTANTIATE_TEST_SUITE_P(
    Datagrams, UdpReplyAssemblyTest,
    ::testing::Values(AssemblyCase{"OneDatagram", {{kStation, kStatus}}, 14, "\x01P1A0350"},
                      AssemblyCase{"ForeignAndEmptyPassedOver",
                                   {{kOther, Reply("\x01P1A0999")},
                                    {kStation, {}},
                                    {kStation, Part(kStatus, 0, 5)},
                                    {kOther, {0x15}},
                                    {kStation, Part(kStatus, 5, kStatus.size())}},
                                   14,
                                   "\x01P1A0350"},
                      AssemblyCase{
                          "OnlyForeignTimesOut", {{kOther, kStatus}}, link_result::kTimeout, ""},
                      AssemblyCase{"ReceiveErrorEnds",
                                   {{kStation, Part(kStatus, 0, 3)},
                                    {kStation, {}, link_result::kTransportFail2}},
                                   link_result::kTransportFail2,
                                   ""},
                      AssemblyCase{"OverlongDatagramCutAt256",
                                   {{kStation, Reply("\x01P1A0350", 400)}},
                                   kUdpReceiveBufferSize,
                                   "\x01P1A0350"}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return info.param.name; });

}  // namespace
