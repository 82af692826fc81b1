// Which reply answers which request, and the assembly that drops the ones that do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "link_frame.h"
#include "reply_match.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload(int address, const std::string& text) {
    Bytes p{static_cast<uint8_t>(address)};
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// A reply frame is 6 bytes longer than its payload, so the buffer has that size before BuildReply
// writes into it.
Bytes Frame(const Bytes& payload) {
    Bytes reply(payload.size() + 6);
    BuildReply(kStatusAck, payload.data(), static_cast<int>(payload.size()), reply.data());
    return reply;
}

struct MatchCase {
    const char* name;
    int requestAddress;
    std::string request;
    Bytes reply;
    bool answers;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyMatchTest : public ::testing::TestWithParam<MatchCase> {};

// A reply answers when its address matches and its text is P or N followed by the two characters
// after the request's C. C51350 is answered by P51 or N51 and what follows; for C1F, P1J has the
// right group but the wrong second character.
TEST_P(ReplyMatchTest, AnswersOnlyWithItsAddressAndCode) {
    const MatchCase& c = GetParam();
    const Bytes request = Payload(c.requestAddress, c.request);
    const ReplyKey key = ReplyKeyOf(request.data(), static_cast<int>(request.size()));
    EXPECT_EQ(ReplyAnswers(key, c.reply.data(), static_cast<int>(c.reply.size())), c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyMatchTest,
    ::testing::Values(MatchCase{"accepted", 1, "C51350", Payload(1, "P51\x01\x02"), true},
                      MatchCase{"refused", 1, "C51999", Payload(1, "N5108"), true},
                      MatchCase{"another_command", 1, "C11", Payload(1, "N3008"), false},
                      MatchCase{"another_station", 1, "C10", Payload(2, "P10"), false},
                      MatchCase{"same_group_other_sub_code", 1, "C1F", Payload(1, "P1J"), false},
                      MatchCase{"no_verdict", 1, "C10", Payload(1, "C10"), false},
                      MatchCase{"too_short", 1, "C10", Payload(1, "P1"), false},
                      // A text too short to name its code is repeated padded with spaces.
                      MatchCase{"short_text", 1, "C1", Payload(1, "P1 "), true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Feeds `wire` in pieces of `piece` bytes; a time-out when it runs out.
LinkResult AssembleFor(const Bytes& request, const Bytes& wire, int piece, bool keepTrailing,
                       std::vector<Bytes>* stale, Bytes* payload) {
    // Lives outside the step, so successive reads go on where the last one ended.
    size_t pos = 0;
    const ReadStep step = [&](uint8_t* at, int room) -> LinkResult {
        if (pos >= wire.size()) {
            return link_result::kTimeout;
        }
        // The smallest of three limits: with pieces of 7, ample room and 3 bytes left, it delivers
        // 3.
        const int n = std::min({piece, room, static_cast<int>(wire.size() - pos)});
        std::memcpy(at, wire.data() + pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return n;
    };
    const ReplyKey key = ReplyKeyOf(request.data(), static_cast<int>(request.size()));
    uint8_t out[LINK_PAYLOAD_MAX] = {};
    int length = -1;
    const LinkResult r = AssembleAnswer(
        step, key, [&](const uint8_t* p, int n) { stale->push_back(Bytes(p, p + n)); },
        keepTrailing, out, &length);
    // On failure `payload` keeps what the caller had in it.
    if (r >= 0) {
        payload->assign(out, out + length);
    }
    return r;
}

TEST(AssembleAnswer, DropsEachStaleFrameAndTakesItsOwnFromTheSameStream) {
    const Bytes request = Payload(1, "C11");
    const Bytes late = Payload(1, "N3008");
    const Bytes otherStation = Payload(2, "P11\x00\x00\x00");
    const Bytes own = Payload(1, "P11\x00\x00\x00\x01");
    // The frames lie back to back, so bytes read beyond a dropped frame belong to the next one;
    // keepTrailing has to be true here.
    Bytes wire = Frame(late);
    const Bytes second = Frame(otherStation);
    const Bytes third = Frame(own);
    wire.insert(wire.end(), second.begin(), second.end());
    wire.insert(wire.end(), third.begin(), third.end());
    // The first frame is 6 + 6 = 12 bytes. In pieces of 7, the second read brings its last 5 bytes
    // and the first 2 of the next frame; with 1, no read crosses a boundary.
    for (const int piece : {1, 7, 64, 1000}) {
        std::vector<Bytes> stale;
        Bytes payload;
        EXPECT_GT(AssembleFor(request, wire, piece, true, &stale, &payload), 0) << piece;
        EXPECT_EQ(payload, own) << piece;
        EXPECT_EQ(stale, (std::vector<Bytes>{late, otherStation})) << piece;
    }
}

TEST(AssembleAnswer, OnlyStaleFramesTimeOutAndADamagedOneStillFails) {
    const Bytes request = Payload(1, "C11");
    std::vector<Bytes> stale;
    Bytes payload;
    // P30 does not answer C11, so it goes to the stale list; the stream is then empty, which ends
    // the wait with the time-out.
    EXPECT_EQ(AssembleFor(request, Frame(Payload(1, "P30")), 64, true, &stale, &payload),
              link_result::kTimeout);
    EXPECT_EQ(stale.size(), 1u);

    Bytes damaged = Frame(Payload(1, "P11"));
    // Its text would answer the request, but the changed last byte breaks the frame check. The
    // error is returned instead of skipping the frame and running into the time-out.
    damaged.back() ^= 0xFF;
    stale.clear();
    EXPECT_EQ(AssembleFor(request, damaged, 64, true, &stale, &payload), link_result::kCrcError);
    EXPECT_TRUE(stale.empty());
}

TEST(AssembleAnswer, WithoutKeepingTrailingBytesTheRestOfAStaleReadGoesWithIt) {
    // A USB report: the stale reply, then padding, never the start of another frame.
    const Bytes request = Payload(1, "C11");
    Bytes report = Frame(Payload(1, "P30"));
    // The stale frame is 4 + 6 = 10 bytes, so 54 zeros follow it.
    report.resize(64, 0);
    const Bytes own = Frame(Payload(1, "P11"));
    Bytes wire = report;
    wire.insert(wire.end(), own.begin(), own.end());
    std::vector<Bytes> stale;
    Bytes payload;
    // Pieces of 64 make the first read end with the padded report. With false its 54 trailing
    // bytes are dropped; kept, they would stand in front of the second frame.
    EXPECT_GT(AssembleFor(request, wire, 64, false, &stale, &payload), 0);
    EXPECT_EQ(payload, Payload(1, "P11"));
    EXPECT_EQ(stale.size(), 1u);
}

}  // namespace
