// Each fault sends its bytes, and the link's reply check sees what a console would see.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "in_process_transport.h"
#include "sim_bus.h"
#include "sim_test_bytes.h"

namespace {

using std::chrono::milliseconds;

// Checks injected reply faults at two levels. The byte tests run ApplyFault on one fixed good
// reply and compare what comes out. The link tests parse a fault from its text, set it on a
// simulated station, then send a command through the in-process transport and look at what Receive
// returns. No test really waits: the transport's pauses are added up in slept_, so a timeout can
// be checked to the millisecond.
SimBytes GoodReply() {
    const SimBytes payload = Bytes("01 'P00' 00 00 11");
    // Six bytes surround the payload: status, F2, two length bytes and two CRC bytes. With 7
    // payload bytes the reply is 13 long.
    SimBytes reply(payload.size() + 6);
    BuildReply(kStatusAck, payload.data(), static_cast<int>(payload.size()), reply.data());
    return reply;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The parsed address
// is dropped, since the tests here pick the station themselves through WithStation.
SimFault Fault(const std::string& text) {
    SimFault fault;
    int address = 0;
    std::string error;
    EXPECT_TRUE(ParseFault(text, &fault, &address, &error)) << error;
    return fault;
}

TEST(SimFaultBytes, EachFaultChangesTheReplyItsWay) {
    const SimBytes good = GoodReply();  // 06 F2 00 07 01 50 30 30 00 00 11 crcL crcH
    SimBytes crc = good;
    // Inverting one CRC byte guarantees a mismatch, whatever the correct CRC is.
    crc.back() ^= 0xFF;
    SimBytes status = good;
    status[0] = 0x00;
    SimBytes length = good;
    // Only the low length byte changes, so the reply claims 0x00C4 = 196 payload bytes while 7
    // follow.
    length[3] = 0xC4;
    SimBytes trailing = good;
    trailing.insert(trailing.end(), {0xEE, 0xEE, 0xEE});
    SimBytes garbage = good;
    garbage.insert(garbage.begin(), {0x3C, 0x3C});

    // No reply is an empty list of pieces, not one piece without bytes.
    EXPECT_TRUE(ApplyFault(Fault("no-reply"), good).empty());
    EXPECT_EQ(Joined(ApplyFault(Fault("nak"), good)), SimBytes{0x15});
    EXPECT_EQ(Joined(ApplyFault(Fault("busy"), good)), SimBytes{0x55});
    EXPECT_EQ(Joined(ApplyFault(Fault("crc"), good)), crc);
    EXPECT_EQ(Joined(ApplyFault(Fault("status"), good)), status);
    EXPECT_EQ(Joined(ApplyFault(Fault("length"), good)), length);
    EXPECT_EQ(Joined(ApplyFault(Fault("trailing"), good)), trailing);
    EXPECT_EQ(Joined(ApplyFault(Fault("garbage,bytes=2"), good)), garbage);

    // 13 bytes in fives give 5, 5 and 3. The pause belongs to the piece after it, so the first
    // piece goes out at once, and joining the pieces must give back the untouched reply.
    const ReplyWire pieces = ApplyFault(Fault("pieces,size=5,pause=20"), good);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].bytes.size(), 5u);
    EXPECT_EQ(pieces[2].bytes.size(), 3u);
    EXPECT_EQ(pieces[0].pauseBefore, milliseconds(0));
    EXPECT_EQ(pieces[1].pauseBefore, milliseconds(20));
    EXPECT_EQ(Joined(pieces), good);
}

TEST(SimFaultBytes, BadSpecsAreRefusedWithAMessage) {
    SimFault fault;
    int address = 0;
    std::string error;
    EXPECT_FALSE(ParseFault("explode", &fault, &address, &error));
    EXPECT_NE(error.find("explode"), std::string::npos);
    EXPECT_FALSE(ParseFault("crc,count=x", &fault, &address, &error));
    // 300 does not fit in a byte. The accepted spec below shows that hex values are read too.
    EXPECT_FALSE(ParseFault("status,byte=300", &fault, &address, &error));
    EXPECT_FALSE(ParseFault("refuse,code=8", &fault, &address, &error));
    ASSERT_TRUE(ParseFault("status,byte=0x07,count=2,address=5", &fault, &address, &error));
    EXPECT_EQ(fault.statusByte, 0x07);
    EXPECT_EQ(fault.count, 2);
    EXPECT_EQ(address, 5);
}

// One row of the table: the fault to set, how long the requester waits, and what Receive should
// return. An expected value of 0 cannot be compared with the result directly, because a good reply
// returns its byte count.
struct LinkCase {
    std::string fault;
    int timeoutSeconds;
    LinkResult expected;  // 0: a good reply of the status layout is expected
    int extraBytes;       // bytes after the reply
    milliseconds slept;
};

// GoogleTest finds this by argument type and uses it to describe a failing row; without it the
// struct would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.fault << " timeout " << c.timeoutSeconds;
}

class SimFaultLinkTest : public ::testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(bus_.AddStation(3480, 1)); }

    LinkResult Exchange(const std::string& text, int timeout, SimBytes* payload = nullptr) {
        const SimBytes request = Request(1, text);
        // A request has five bytes around its payload, one fewer than a reply, which also carries
        // a status byte.
        EXPECT_EQ(transport_.Send(request.data(), static_cast<int>(request.size()), timeout),
                  static_cast<LinkResult>(request.size() + 5));
        uint8_t out[LINK_PAYLOAD_MAX];
        // Starts at -1 so that it cannot be mistaken for a received length. The payload is copied
        // only when the result is positive, so on an error the caller's buffer keeps what it had.
        int length = -1;
        const LinkResult r = transport_.Receive(out, &length, timeout);
        if (payload != nullptr && r > 0) {
            payload->assign(out, out + length);
        }
        return r;
    }

    SimBus bus_{std::make_shared<ManualSimClock>()};
    milliseconds slept_{0};
    // Must stay below bus_, because members are built in declaration order and the transport is
    // built from the bus. The lambda stands in for sleeping and only adds to slept_.
    InProcessTransport transport_{bus_, [this](milliseconds d) { slept_ += d; }};
};

TEST_P(SimFaultLinkTest, ConsoleSeesTheFault) {
    const LinkCase& c = GetParam();
    // An empty fault text is the baseline row, where the station answers undisturbed.
    if (!c.fault.empty()) {
        bus_.WithStation(1, [&](SimStation& s) { s.SetFault(Fault(c.fault)); });
    }
    SimBytes payload;
    const LinkResult r = Exchange("C10", c.timeoutSeconds, &payload);
    if (c.expected == 0) {
        // Stops the test before payload[1] is read if nothing arrived. The result counts the whole
        // reply plus anything after it: 24 + 6 = 30 for a plain one, 35 with five trailing bytes.
        ASSERT_EQ(payload.size(), 24u);
        EXPECT_EQ(r, static_cast<LinkResult>(payload.size() + 6 + c.extraBytes));
        EXPECT_EQ(payload[1], 'P');
    } else {
        EXPECT_EQ(r, c.expected);
    }
    // Waiting is capped by the timeout: a pause of 1500 ms against a 1 second timeout adds 1000,
    // not 1500.
    EXPECT_EQ(slept_, c.slept);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaultLinkTest,
    ::testing::Values(LinkCase{"", 1, 0, 0, milliseconds(0)},
                      LinkCase{"no-reply", 1, link_result::kTimeout, 0, milliseconds(1000)},
                      LinkCase{"no-reply", 0, link_result::kTimeout, 0, milliseconds(0)},
                      LinkCase{"crc", 1, link_result::kCrcError, 0, milliseconds(0)},
                      LinkCase{"nak", 1, link_result::kNak, 0, milliseconds(0)},
                      LinkCase{"busy", 1, link_result::kBusy, 0, milliseconds(0)},
                      LinkCase{"status", 1, link_result::kBadStatus, 0, milliseconds(0)},
                      LinkCase{"length", 1, link_result::kLengthError, 0, milliseconds(0)},
                      // A length that promises more than comes: the reply never completes.
                      LinkCase{"length,value=195", 0, link_result::kTimeout, 0, milliseconds(0)},
                      LinkCase{"trailing,bytes=5", 1, 0, 5, milliseconds(0)},
                      // Noise where the status byte belongs.
                      LinkCase{"garbage", 1, link_result::kBadStatus, 0, milliseconds(0)},
                      // 30 bytes in pieces of 4: eight pieces, seven pauses.
                      LinkCase{"pieces,size=4,pause=20", 1, 0, 0, milliseconds(140)},
                      LinkCase{"pieces,size=4,pause=1500", 1, link_result::kTimeout, 0,
                               milliseconds(1000)},
                      // Later than the requester waits; in time for a patient one.
                      LinkCase{"late", 1, link_result::kTimeout, 0, milliseconds(1000)},
                      LinkCase{"late,delay=1500", 2, 0, 0, milliseconds(1500)}));

// A refusal is a well-formed reply with 'N' in place of 'P', so the link reports success and the
// error code has to be read from the payload.
TEST_F(SimFaultLinkTest, RefuseSendsTheChosenErrorCode) {
    bus_.WithStation(1, [](SimStation& s) { s.SetFault(Fault("refuse,code=09")); });
    SimBytes payload;
    EXPECT_GT(Exchange("C10", 1, &payload), 0);
    EXPECT_EQ(payload, Bytes("01 'N10' '09'"));
}

TEST_F(SimFaultLinkTest, CountedFaultEndsAfterItsReplies) {
    bus_.WithStation(1, [](SimStation& s) { s.SetFault(Fault("crc,count=2")); });
    EXPECT_EQ(Exchange("C10", 1), link_result::kCrcError);
    EXPECT_EQ(Exchange("C10", 1), link_result::kCrcError);
    EXPECT_GT(Exchange("C10", 1), 0);
}

// Bit 0x02 of payload byte 5 shows whether channel 1 is on. Each fault has count=1, so C21 uses it
// up and the C10 that follows reports the true state. The loop runs on one station, so the crc
// case, which does switch the channel on, has to come last.
TEST_F(SimFaultLinkTest, RefusingFaultsLeaveTheCommandUndone) {
    for (const char* text : {"nak", "busy", "no-reply", "refuse"}) {
        bus_.WithStation(1,
                         [&](SimStation& s) { s.SetFault(Fault(std::string(text) + ",count=1")); });
        Exchange("C21", 0);
        SimBytes status;
        ASSERT_GT(Exchange("C10", 0, &status), 0);
        EXPECT_EQ(status[5] & 0x02, 0) << text << " switched the channel on";
    }
    // A damaged reply still means the station did it.
    bus_.WithStation(1, [](SimStation& s) { s.SetFault(Fault("crc,count=1")); });
    EXPECT_EQ(Exchange("C21", 0), link_result::kCrcError);
    SimBytes status;
    ASSERT_GT(Exchange("C10", 0, &status), 0);
    EXPECT_EQ(status[5] & 0x02, 0x02);
}

// C10 and C31 pass without using up the count. The first C30 gets the bad CRC and the second is
// answered normally.
TEST_F(SimFaultLinkTest, ACommandFilterKeepsTheFaultAndItsCountForThatCommand) {
    bus_.WithStation(1, [](SimStation& s) { s.SetFault(Fault("crc,count=1,command=C30")); });
    EXPECT_GT(Exchange("C10", 1), 0);
    EXPECT_GT(Exchange("C31", 1), 0);
    EXPECT_EQ(Exchange("C30", 1), link_result::kCrcError);
    EXPECT_GT(Exchange("C30", 1), 0);

    SimFault fault;
    int address = 0;
    std::string error;
    EXPECT_FALSE(ParseFault("late,command=", &fault, &address, &error));
    // The address comes back beside the fault, not inside it.
    ASSERT_TRUE(ParseFault("late,delay=2500,command=C30,address=2", &fault, &address, &error));
    EXPECT_EQ(fault.kind, SimFaultKind::Late);
    EXPECT_EQ(fault.delayMs, 2500);
    EXPECT_EQ(fault.command, "C30");
    EXPECT_EQ(address, 2);
}

TEST_F(SimFaultLinkTest, AddressNobodyHasTimesOut) {
    const SimBytes request = Request(9, "C10");
    transport_.Send(request.data(), static_cast<int>(request.size()), 1);
    uint8_t out[LINK_PAYLOAD_MAX];
    int length = -1;
    EXPECT_EQ(transport_.Receive(out, &length, 1), link_result::kTimeout);
    // A timeout leaves the caller's length untouched.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(slept_, milliseconds(1000));
}

TEST_F(SimFaultLinkTest, OverLongPayloadIsRefusedBeforeSending) {
    // 196 is also the length that the link rejects in a reply, while a reply claiming 195 is still
    // waited for.
    const SimBytes request(196, 'C');
    EXPECT_EQ(transport_.Send(request.data(), 196, 1), link_result::kLengthError);
}

}  // namespace
