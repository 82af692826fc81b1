// Replies of a fresh station at address 1, byte for byte, per model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim_bus.h"
#include "sim_test_bytes.h"

namespace {

// In the expected text, quoted parts are ASCII and the rest is hex; a four-digit group is a 16-bit
// value, high byte first, so 015E is 350. A reply opens with the address, 'P' and the command's
// two characters, then two flag bytes and the tool byte, and after those the command's own data.
// The tool byte holds one hex digit per channel: 11 on a 3480, 01 on the models with one channel.
struct ReplyCase {
    int model;
    std::vector<std::string> before;  // commands sent first, each must be accepted
    std::string command;
    std::string expected;  // reply payload in Bytes() notation
};

// Several rows send the same command and differ only in what came before, so the earlier commands
// are printed too, as in "3480 C10 after C811 C21".
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.model << " " << c.command;
    for (size_t i = 0; i < c.before.size(); ++i) {
        *os << (i == 0 ? " after " : " ") << c.before[i];
    }
}

// Each row gets its own clock, bus and station, so settings made by one row's commands cannot show
// up in another's reply.
class SimReplyTest : public ::testing::TestWithParam<ReplyCase> {
  protected:
    SimBytes Ask(const std::string& text) { return PayloadOf(bus_.Exchange(Request(1, text))); }

    // Must stay declared before bus_: members are initialised in declaration order, and the bus is
    // built from this pointer.
    std::shared_ptr<ManualSimClock> clock_ = std::make_shared<ManualSimClock>();
    SimBus bus_{clock_};
};

// A setting is confirmed by sending its parameter back as text, so C72000 returns '000'. What
// comes back is the value now in force, not always the one sent: with the upper limit at 400,
// C51450 is accepted but answered with '400'. A value outside the model's whole range is refused
// instead.
TEST_P(SimReplyTest, ReplyHasTheDecodedLayout) {
    const ReplyCase& c = GetParam();
    ASSERT_TRUE(bus_.AddStation(c.model, 1));
    for (const std::string& text : c.before) {
        const SimBytes reply = Ask(text);
        // Checked first because the next line indexes the reply; an empty one would otherwise be
        // read out of bounds.
        ASSERT_GE(reply.size(), 2u);
        ASSERT_EQ(reply[1], 'P') << text;
    }
    EXPECT_EQ(Ask(c.command), Bytes(c.expected));
}

// Defaults: 3480/3420 set 350, shortcuts 200/300/350, standby 10 min at 200, shutdown 30 min,
// limits 150..480; 3310 the same but shortcuts 300/350/400, standby 300, limits 300..480;
// 7640 hot air set 300, air 50, shortcuts (200,80) (300,50) (400,50), limits 100..480 and a
// demo profile 1. Tools 1 on every channel the model has (7640: the pen, in channel 1).
INSTANTIATE_TEST_SUITE_P(
    Model3480, SimReplyTest,
    ::testing::Values(
        ReplyCase{
            3480, {}, "C10", "01 'P10' 00 00 11 00 00 00 00 00 0000 015E 015E 0000 0019 0019"},
        ReplyCase{3480,
                  {"C811", "C21"},
                  "C10",
                  "01 'P10' 00 12 11 00 00 00 07 00 0000 015E 015E 0000 0019 0019"},
        ReplyCase{3480, {}, "C1A", "01 'P1A' 00 00 11 01"},
        ReplyCase{3480, {"C61-05", "C62020"}, "C1B", "01 'P1B' 00 00 11 00 14 FB"},
        ReplyCase{3480, {"C71120"}, "C1C", "01 'P1C' 00 00 11 00 1E 78"},
        ReplyCase{3480, {"C92005250"}, "C1D", "01 'P1D' 00 00 11 00 05 0A 0000 00FA 00C8"},
        ReplyCase{3480, {"CB1400250160"}, "C1F", "01 'P1F' 00 00 11 015E 012C 00C8 0190 00FA 00A0"},
        ReplyCase{3480, {"CC2400200"}, "C1J", "01 'P1J' 00 00 11 0000 0000 0190 00C8 01E0 0096"},
        ReplyCase{3480, {}, "C22", "01 'P22' 00 04 11"},
        ReplyCase{3480, {}, "C821", "01 'P82' 00 20 11 '1'"},
        ReplyCase{3480, {}, "C411", "01 'P41' 00 01 11 '1'"},
        ReplyCase{3480, {}, "C421", "01 'P42' 00 80 11 '1'"},
        ReplyCase{3480, {}, "C430", "01 'P43' 00 00 11 '0'"},
        ReplyCase{3480, {}, "C61-05", "01 'P61' 00 00 11 '-05'"},
        ReplyCase{3480, {}, "C72000", "01 'P72' 00 00 11 '000'"},
        ReplyCase{3480, {}, "C91030200", "01 'P91' 00 00 11 '030200'"},
        ReplyCase{3480, {}, "CB2350300250", "01 'PB2' 00 00 11 '350300250'"},
        ReplyCase{3480, {}, "CC1450150", "01 'PC1' 00 00 11 '450150'"},
        ReplyCase{3480, {}, "C52300", "01 'P52' 00 00 11 '300'"},
        // The set temperature stays inside the station's limits.
        ReplyCase{3480, {"CC1400200"}, "C51450", "01 'P51' 00 00 11 '400'"},
        ReplyCase{3480, {}, "CS1", "01 'PS1' 00 00 11 'V2.05-3480' 00 00"},
        ReplyCase{3480, {}, "CS2", "01 'PS2' 00 00 11 'ZR348000000001'"},
        ReplyCase{3480, {"C411", "C21"}, "C00", "01 'P00' 00 00 11"}));

// A 3420 has one channel but keeps the two-channel layout of the 3480, in which channel 2 comes
// before channel 1. Its replies therefore have zeros in the first place of each pair: C1F gives
// three zero words, then 350, 300 and 200. The second flag byte collects switches as bits, here 10
// for C811. On a 3480, C811 and C21 together give 10 + 02 = 12.
INSTANTIATE_TEST_SUITE_P(
    Model3420, SimReplyTest,
    ::testing::Values(ReplyCase{3420,
                                {},
                                "C10",
                                "01 'P10' 00 00 01 00 00 00 00 00 0000 0000 015E 0000 0000 0019"},
                      ReplyCase{3420, {}, "C1F", "01 'P1F' 00 00 01 0000 0000 0000 015E 012C 00C8"},
                      ReplyCase{3420, {}, "C1J", "01 'P1J' 00 00 01 0000 0000 0000 0000 01E0 0096"},
                      ReplyCase{3420, {}, "C1D", "01 'P1D' 00 00 01 00 00 0A 0000 0000 00C8"},
                      ReplyCase{3420, {}, "C51150", "01 'P51' 00 00 01 '150'"},
                      ReplyCase{3420, {}, "C91030200", "01 'P91' 00 00 01 '030200'"},
                      ReplyCase{3420, {}, "C811", "01 'P81' 00 10 01 '1'"},
                      ReplyCase{3420, {}, "CS1", "01 'PS1' 00 00 01 'V1.31-3420' 00 00"}));

// The Fahrenheit rows show that the conversion happens in the reply: the set 350 becomes 350 * 9 /
// 5 + 32 = 662, or 0296, the reading of 25 becomes 77, or 004D, and the limits 480 and 300 become
// 896 and 572. C2A sets bit 04 in the first flag byte and C3A clears it again. Shortcuts are
// listed highest first, unlike the order of the defaults above.
INSTANTIATE_TEST_SUITE_P(
    Model3310, SimReplyTest,
    ::testing::Values(
        ReplyCase{
            3310, {}, "C10", "01 'P10' 00 00 01 00 00 00 00 00 0000 0000 015E 0000 0000 0019"},
        ReplyCase{3310, {}, "C2A", "01 'P2A' 04 00 01"},
        ReplyCase{3310, {"C2A"}, "C3A", "01 'P3A' 00 00 01"},
        ReplyCase{3310, {}, "C1F", "01 'P1F' 00 00 01 0000 0000 0000 0190 015E 012C"},
        ReplyCase{3310, {}, "C1D", "01 'P1D' 00 00 01 00 00 0A 0000 0000 012C"},
        // In Fahrenheit every stored temperature is converted and 896 is the top of the range.
        ReplyCase{3310, {"C411"}, "C51896", "01 'P51' 00 01 01 '896'"},
        ReplyCase{3310, {"C411"}, "C1J", "01 'P1J' 00 01 01 0000 0000 0000 0000 0380 023C"},
        ReplyCase{3310,
                  {"C411"},
                  "C10",
                  "01 'P10' 00 01 01 00 00 00 00 00 0000 0000 0296 0000 0000 004D"}));

// Shortcuts travel as three air flows, then three temperatures, third shortcut first, in the
// command and in C1E alike. Negative offsets are two's complement bytes: -20 is EC. The profile
// sent as 07 2 06015050 12025060 comes back with its number as text, its 2 steps, their total time
// 60 + 120 = 180 (00B4), then each step as time, temperature and air. A step count of 0 deletes
// the profile, and an empty profile reads back as 00 0000. Deleting one that is already empty, as
// with 03, is accepted too.
INSTANTIATE_TEST_SUITE_P(
    Model7640, SimReplyTest,
    ::testing::Values(
        ReplyCase{
            7640, {}, "C10", "01 'P10' 00 00 01 00 00 00 00 32 012C 0000 0000 0019 0000 0000"},
        ReplyCase{7640, {"C63-20"}, "C1B", "01 'P1B' 00 00 01 EC 00 00"},
        ReplyCase{7640, {}, "C1E", "01 'P1E' 00 00 01 32 32 50 0190 012C 00C8"},
        ReplyCase{7640, {"CB3604030450350250"}, "C1E", "01 'P1E' 00 00 01 3C 28 1E 01C2 015E 00FA"},
        ReplyCase{7640, {"CA3900"}, "C1G", "01 'P1G' 00 00 01 0384"},
        ReplyCase{7640, {}, "C1H", "01 'P1H' 00 00 01 01 0019 32 0000"},
        ReplyCase{7640, {"CC3400150"}, "C1J", "01 'P1J' 00 00 01 0190 0096 0000 0000 0000 0000"},
        ReplyCase{7640,
                  {},
                  "CD201",
                  "01 'PD2' 00 00 01 '01' 03 00D2 003C 0096 32 005A 00C8 3C 003C 00FA 46"},
        ReplyCase{7640, {}, "CD202", "01 'PD2' 00 00 01 '02' 00 0000"},
        ReplyCase{
            7640,
            {"CE1072060150501202506000000000000000000000000000000000000000000000000000000000"},
            "CD207",
            "01 'PD2' 00 00 01 '07' 02 00B4 003C 0096 32 0078 00FA 3C"},
        // A delete empties a stored profile.
        ReplyCase{
            7640, {"CE1010" + std::string(72, '0')}, "CD201", "01 'PD2' 00 00 01 '01' 00 0000"},
        ReplyCase{7640,
                  {},
                  "CE1030000000000000000000000000000000000000000000000000000000000000000000000000",
                  "01 'PE1' 00 00 01 "
                  "'030000000000000000000000000000000000000000000000000000000000000000000000000'"},
        ReplyCase{7640, {}, "C2C", "01 'P2C' 01 00 01"},
        ReplyCase{7640, {}, "C23", "01 'P23' 00 08 01"},
        ReplyCase{7640, {"C23"}, "C33", "01 'P33' 00 00 01"},
        ReplyCase{7640, {}, "C831", "01 'P83' 00 40 01 '1'"},
        ReplyCase{7640, {}, "C441", "01 'P44' 00 00 01 '1'"},
        ReplyCase{7640, {}, "CD105", "01 'PD1' 00 00 01 '05'"},
        ReplyCase{7640, {}, "C53250", "01 'P53' 00 00 01 '250'"},
        ReplyCase{7640, {}, "C5C070", "01 'P5C' 00 00 01 '070'"},
        ReplyCase{7640, {}, "C63000", "01 'P63' 00 00 01 '000'"},
        ReplyCase{7640, {}, "CB3505080400300200", "01 'PB3' 00 00 01 '505080400300200'"},
        ReplyCase{7640, {}, "CF1", "01 'PF1' 00 00 01"},
        ReplyCase{7640, {}, "CF2", "01 'PF2' 00 00 01"},
        ReplyCase{7640, {}, "CS1", "01 'PS1' 00 00 01 'V3.10-7640' 00 00"},
        ReplyCase{7640, {}, "CS2", "01 'PS2' 00 00 01 'ZR764000000001'"}));

}  // namespace
