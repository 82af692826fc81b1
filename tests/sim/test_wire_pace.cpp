// The wire time a paced simulated line gives each reply, computed, not timed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "request_frame_reader.h"
#include "sim_bus.h"
#include "sim_test_bytes.h"
#include "wire_pace.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(WirePaceTest, WireTimeIsTenBitsABytePerBaud) {
    struct Case {
        int baud;
        size_t bytes;
        long long us;
    };
    const std::vector<Case> cases{
        {115200, 1, 87},     // 86.81 us
        {115200, 39, 3385},  // 3385.4 us: a 3480's status exchange
        {115200, 11520, 1'000'000},
        {9600, 1, 1042},  // 1041.7 us
        {9600, 3, 3125},
        {115200, 0, 0},
        {0, 100, 0},  // unpaced
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireTime(c.baud, c.bytes), microseconds(c.us)) << c.baud << " " << c.bytes;
    }
    EXPECT_EQ(PacedChunkBytes(115200), 11u);
    EXPECT_EQ(PacedChunkBytes(9600), 1u);
}

// A station's real reply: each write is due when its last byte has crossed the line, counted
// from the request's end or, when the request counts, from its start.
TEST(WirePaceTest, ReplyWritesAreDueAtTheirLastByte) {
    SimBus bus{std::make_shared<ManualSimClock>()};
    ASSERT_TRUE(bus.AddStation(3480, 1));
    const SimBytes request = Request(1, "C10");
    const ReplyWire wire = bus.Exchange(request);
    const size_t requestBytes = request.size() + kRequestFrameOverhead;
    ASSERT_EQ(requestBytes, 9u);
    ASSERT_EQ(Joined(wire).size(), 30u);

    struct Case {
        bool countRequest;
        std::vector<long long> dues;
        std::vector<size_t> sizes;
    };
    const std::vector<Case> cases{
        // 11, 22 and 30 bytes of the reply.
        {false, {955, 1910, 2604}, {11, 11, 8}},
        // 9 + 11, 9 + 22 and 9 + 30 bytes on the line.
        {true, {1736, 2691, 3385}, {11, 11, 8}},
    };
    for (const Case& c : cases) {
        const std::vector<PacedWrite> writes =
            PlanPacedReply({115200, c.countRequest}, requestBytes, wire);
        ASSERT_EQ(writes.size(), c.dues.size());
        SimBytes sent;
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].due, microseconds(c.dues[i])) << i;
            EXPECT_EQ(writes[i].bytes.size(), c.sizes[i]) << i;
            sent.insert(sent.end(), writes[i].bytes.begin(), writes[i].bytes.end());
        }
        EXPECT_EQ(sent, Joined(wire));
    }
}

// A fault's pauses come on top of the wire time; unpaced, each piece goes whole after them.
TEST(WirePaceTest, FaultPausesAddToTheWireTime) {
    const ReplyWire wire{{Bytes("01 02 03"), milliseconds(0)},
                         {Bytes("04 05 06 07"), milliseconds(20)},
                         {Bytes("08"), milliseconds(5)}};

    const std::vector<PacedWrite> slow = PlanPacedReply({9600, false}, 9, wire);
    ASSERT_EQ(slow.size(), 8u);  // a byte a write at 9600 baud
    EXPECT_EQ(slow[0].due, WireTime(9600, 1));
    EXPECT_EQ(slow[2].due, WireTime(9600, 3));
    EXPECT_EQ(slow[3].due, milliseconds(20) + WireTime(9600, 4));
    EXPECT_EQ(slow[7].due, milliseconds(25) + WireTime(9600, 8));
    EXPECT_EQ(slow[7].bytes, Bytes("08"));

    const std::vector<PacedWrite> unpaced = PlanPacedReply({}, 9, wire);
    ASSERT_EQ(unpaced.size(), 3u);
    EXPECT_EQ(unpaced[0].due, microseconds(0));
    EXPECT_EQ(unpaced[1].due, milliseconds(20));
    EXPECT_EQ(unpaced[2].due, milliseconds(25));
    EXPECT_EQ(unpaced[1].bytes, Bytes("04 05 06 07"));

    EXPECT_TRUE(PlanPacedReply({115200, true}, 9, {}).empty());  // a silent station
}

}  // namespace
