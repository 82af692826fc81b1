// Replies produced by the station simulator, decoded by the console's decoder. The simulator
// writes its layouts independently, so a disagreement shows up here in one of the two.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoding.h"
#include "fake_console.h"
#include "link_frame.h"
#include "sim_bus.h"
#include "station_state.h"

namespace {

constexpr int kAddress = 1;

// Carries a command from the simulated bus through frame assembly to the console's decoder. The
// bus, record, model and fake console are shared by the exchanges of a test, so later checks see
// what earlier commands left behind.
class SimDecoding : public ::testing::Test {
  protected:
    // One exchange with the simulated station; decodes a positive reply or shows a refusal.
    char Exchange(const std::string& command) {
        std::vector<uint8_t> request(command.size() + 1);
        // The address travels as a raw byte ahead of the command text: "C10" becomes the four
        // bytes 1, 'C', '1', '0'.
        request[0] = kAddress;
        std::copy(command.begin(), command.end(), request.begin() + 1);
        const ReplyWire wire = bus->Exchange(request);
        std::vector<uint8_t> bytes;
        // The wire comes in pieces; joining them lets the reader below hand out bytes by the room
        // it is given, whatever the piece borders were.
        for (const ReplyPiece& piece : wire)
            bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
        size_t pos = 0;
        // Stands in for a port read: it gives at most `room` bytes and advances `pos`. Once the
        // bytes run out it reports a time-out, so a reply cut short ends the assembly instead of
        // waiting.
        ReadStep step = [&](uint8_t* at, int room) -> LinkResult {
            if (pos >= bytes.size())
                return link_result::kTimeout;
            const int n = std::min<int>(room, static_cast<int>(bytes.size() - pos));
            std::memcpy(at, bytes.data() + pos, static_cast<size_t>(n));
            pos += static_cast<size_t>(n);
            return n;
        };
        uint8_t payload[LINK_PAYLOAD_MAX];
        int length = 0;
        EXPECT_GT(AssembleReply(step, payload, &length), 0) << command;
        EXPECT_GE(length, 4) << command;
        // EXPECT does not leave the function, so this check keeps a short reply from being read at
        // payload[1]. The 0 returned matches neither 'P' nor 'N', so the caller's comparison fails
        // too.
        if (length < 2)
            return 0;
        // The verdict is the second payload byte; the decoder and the refusal handler get what
        // follows it, hence + 2 and length - 2.
        if (payload[1] == 'P') {
            DecodeOnto(console, model, state, payload + 2, length - 2);
        } else if (payload[1] == 'N') {
            RefusalOnto(console, model, payload + 2, length - 2);
        }
        return static_cast<char>(payload[1]);
    }

    // Adds the station at the shared address and selects the model to decode as. A failed ASSERT
    // leaves only this function, not the test, and `model` then keeps its former value.
    void Use(int number, StationModel m) {
        ASSERT_TRUE(bus->AddStation(number, kAddress));
        model = m;
    }

    std::unique_ptr<SimBus> bus = std::make_unique<SimBus>();
    StationModel model = StationModel::Da3480;
    StationState state;
    FakeConsole console;
};

TEST_F(SimDecoding, SolderingModelsReadBackTheirSettings) {
    struct Case {
        int number;
        StationModel model;
        int low;
        std::array<int, 3> shortcuts;
        const char* version;
    } cases[] = {{3310, StationModel::Ro3310, 300, {300, 350, 400}, "V1.20-3310"},
                 {3420, StationModel::Di3420, 150, {200, 300, 350}, "V1.31-3420"},
                 {3480, StationModel::Da3480, 150, {200, 300, 350}, "V2.05-3480"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Every model starts on a new bus, record and console: the address is reused, and the
        // unit-post check below expects exactly one post per model.
        bus = std::make_unique<SimBus>();
        state = StationState();
        console = FakeConsole();
        Use(c.number, c.model);
        for (const char* command : {"C1A", "C1B", "C1C", "C1D", "C1F", "C1J", "CS1", "CS2"}) {
            EXPECT_EQ(Exchange(command), 'P') << command;
        }
        const StationRecord& r = state.record;
        EXPECT_EQ(r.language, 1);
        EXPECT_EQ(r.tempLower[0], c.low);
        EXPECT_EQ(r.tempUpper[0], 480);
        EXPECT_EQ(r.shortcutTemp[0], c.shortcuts);
        EXPECT_EQ(r.toolType[0], 1);
        EXPECT_EQ(state.versionText.toStdString(), c.version);
        // Only the first six characters are compared, for instance "ZR3310"; the rest of the
        // serial text is left open.
        EXPECT_EQ(state.serialText.left(6).toStdString(), "ZR" + std::to_string(c.number));
        EXPECT_EQ(console.unitPosts, (std::vector<int>{0})) << "the first reply posts the unit";
    }
}

// Sends settings and checks that the positive reply itself updates the record, with no separate
// read. Channel digits count from 1 and record indexes from 0: "C62020" puts 20 into
// tempOffset[1].
TEST_F(SimDecoding, ParameterEchoesLandInTheRecord) {
    Use(3480, StationModel::Da3480);
    const struct {
        const char* command;
        char verdict;
    } steps[] = {{"C61-05", 'P'},       {"C62020", 'P'},    {"C71120", 'P'}, {"C92030200", 'P'},
                 {"CB1350300200", 'P'}, {"CC1450150", 'P'}, {"C61-51", 'N'}};
    // The refused "C61-51" comes last, so the -5 checked below also shows that a refusal leaves
    // the stored offset alone.
    for (const auto& s : steps)
        EXPECT_EQ(Exchange(s.command), s.verdict) << s.command;
    const StationRecord& r = state.record;
    EXPECT_EQ(r.tempOffset[0], -5);
    EXPECT_EQ(r.tempOffset[1], 20);
    EXPECT_EQ(r.shutdownDelay[0], 120);
    EXPECT_EQ(r.standbyDelay[1], 30);
    EXPECT_EQ(r.standbyTemp[1], 200);
    // Sent as 350, 300, 200 but stored in ascending order, so the triple is reversed on the way.
    EXPECT_EQ(r.shortcutTemp[0], (std::array<int, 3>{200, 300, 350}));
    // "CC1450150" carries the upper limit before the lower one: 450, then 150.
    EXPECT_EQ(r.tempUpper[0], 450);
    EXPECT_EQ(r.tempLower[0], 150);
    EXPECT_EQ(console.messages.back().text.toStdString(), "command's data not in range");
}

TEST_F(SimDecoding, StatusReplySwitchesAndSamples) {
    Use(3480, StationModel::Da3480);
    EXPECT_EQ(Exchange("C22"), 'P');
    EXPECT_EQ(state.record.channelOn[1], 1) << "the switch's own reply carries the flags";
    EXPECT_EQ(Exchange("C821"), 'P');
    EXPECT_EQ(state.record.channelLocked[1], 1);
    EXPECT_EQ(Exchange("C10"), 'P');
    // Three replies have been decoded by now, and only the one to "C10" added a sample. ASSERT
    // guards the indexing on the next line.
    ASSERT_EQ(console.samples.size(), 1u);
    EXPECT_EQ(console.samples[0][1], state.record.temperature[1]);
    EXPECT_GT(state.record.temperature[1], 0);
    EXPECT_EQ(Exchange("C411"), 'P');
    EXPECT_EQ(state.record.unit, 1);
    // Four replies give two posts: the first reply posts unit 0 and the change to unit 1 posts
    // again; those in between post nothing.
    EXPECT_EQ(console.unitPosts, (std::vector<int>{0, 1}));
}

TEST_F(SimDecoding, HotAirShortcutsProfileAndRun) {
    Use(7640, StationModel::Ri7640);
    EXPECT_EQ(Exchange("C1E"), 'P');
    EXPECT_EQ(state.record.hotShortcutTemp, (std::array<int, 3>{200, 300, 400}));
    EXPECT_EQ(state.record.hotShortcutAir, (std::array<int, 3>{80, 50, 50}));
    EXPECT_EQ(Exchange("CB3606060450350250"), 'P');
    // The command lists three air values of 60 and then 450, 350, 250; the record holds the
    // temperatures in the opposite order.
    EXPECT_EQ(state.record.hotShortcutTemp, (std::array<int, 3>{250, 350, 450}));
    EXPECT_EQ(Exchange("CA3300"), 'P');
    EXPECT_EQ(state.record.workTime, 300);
    EXPECT_EQ(Exchange("CD201"), 'P');
    EXPECT_EQ(state.record.profileNumber, 1);
    EXPECT_EQ(state.record.profilePointCount, 3);
    EXPECT_EQ(state.record.profileTotalTime, 210);
    EXPECT_EQ(state.record.profileTemp[2], 250);
    // Writes profile 07 with 2 points: time 060, temperature 150, air 50, then 120, 250, 60; zeros
    // pad the rest. Reading it back with "CD207" shows that the station kept it.
    EXPECT_EQ(
        Exchange("CE1072060150501202506000000000000000000000000000000000000000000000000000000000"),
        'P');
    EXPECT_EQ(Exchange("CD207"), 'P');
    EXPECT_EQ(state.record.profilePointCount, 2);
    EXPECT_EQ(state.record.profileTime[1], 120);
    EXPECT_EQ(state.record.profileAir[1], 60);
    EXPECT_EQ(Exchange("C1X"), 'N');
    EXPECT_EQ(console.messages.back().text.toStdString(), "command undefinition");
    EXPECT_EQ(console.messages.back().seconds, 5);
}

}  // namespace
