// Unknown commands and parameters outside the model's ranges get a negative reply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim_bus.h"
#include "sim_test_bytes.h"

namespace {

// The commands in before must all be accepted; then command must be refused with code. The rows
// use 00 for a command the model does not know, 01 for characters that are not a valid number, 02
// for a text of the wrong length and 04 for a value out of range. Code 03, no tool, has its own
// test below.
struct RefusalCase {
    int model;
    std::vector<std::string> before;
    std::string command;
    std::string code;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.model << " " << c.command << " -> " << c.code;
}

// Each row runs on a new fixture and so on an empty bus; a unit switched by one row never reaches
// the next.
class SimRefusalTest : public ::testing::TestWithParam<RefusalCase> {
  protected:
    SimBytes Ask(const std::string& text) { return PayloadOf(bus_.Exchange(Request(1, text))); }

    SimBus bus_{std::make_shared<ManualSimClock>()};
};

TEST_P(SimRefusalTest, RefusedWithItsCode) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(bus_.AddStation(c.model, 1));
    for (const std::string& text : c.before) {
        // Byte 0 is the address and byte 1 the verdict, 'P' or 'N'. at() throws on a shorter
        // reply, which fails the test instead of reading past the end.
        ASSERT_EQ(Ask(text).at(1), 'P') << text;
    }
    // A refusal names the command by its second and third characters, then gives the code as two
    // ASCII digits: C51299 with 04 becomes 01 'N51' '04'. The leading letter is not echoed, so X10
    // is answered with 'N10'. A row's command therefore needs at least three characters.
    const SimBytes expected{1,
                            'N',
                            static_cast<uint8_t>(c.command[1]),
                            static_cast<uint8_t>(c.command[2]),
                            static_cast<uint8_t>(c.code[0]),
                            static_cast<uint8_t>(c.code[1])};
    EXPECT_EQ(Ask(c.command), expected);
}

// Most of these are known to another model: C1H and CD201 are answered by a 7640 but refused by a
// 3480, and C21 the other way round.
INSTANTIATE_TEST_SUITE_P(
    UnknownCommands, SimRefusalTest,
    ::testing::Values(RefusalCase{3420, {}, "X10", "00"}, RefusalCase{3420, {}, "C1Z", "00"},
                      RefusalCase{3420, {}, "C22", "00"}, RefusalCase{3420, {}, "C2A", "00"},
                      RefusalCase{3420, {}, "C1E", "00"}, RefusalCase{3480, {}, "C1H", "00"},
                      RefusalCase{3480, {}, "CD201", "00"}, RefusalCase{3310, {}, "C440", "00"},
                      RefusalCase{7640, {}, "C1C", "00"}, RefusalCase{7640, {}, "C21", "00"},
                      RefusalCase{7640, {}, "CB1350300400", "00"}));

// Many values lie one step outside a range, and the ranges follow the unit. After C411 a 3420
// takes 302 to 896, since 150 C is 302 F, so 301 is refused; an offset of 50 becomes 90, so 91 is
// refused. Limits are sent upper first, which makes CC1150450 reversed. A profile text is CE1, two
// digits of profile number, one of step count, then eight digits a step for time, temperature and
// air: 042 50015050 40120060 runs 500 + 401 = 901 s.
INSTANTIATE_TEST_SUITE_P(
    BadParameters, SimRefusalTest,
    ::testing::Values(
        RefusalCase{3310, {}, "C51299", "04"}, RefusalCase{3310, {}, "C51481", "04"},
        RefusalCase{3310, {"C411"}, "C51897", "04"}, RefusalCase{3420, {}, "C51149", "04"},
        RefusalCase{3420, {"C411"}, "C51301", "04"}, RefusalCase{3420, {}, "C5135", "02"},
        RefusalCase{3420, {}, "C51abc", "01"}, RefusalCase{3420, {}, "C10X", "02"},
        RefusalCase{3420, {}, "C61051", "04"}, RefusalCase{3420, {}, "C61-51", "04"},
        RefusalCase{3420, {"C411"}, "C61091", "04"}, RefusalCase{3420, {}, "C61+05", "01"},
        RefusalCase{3420, {}, "C71121", "04"}, RefusalCase{3310, {}, "C91030200", "04"},
        RefusalCase{3420, {}, "C91121200", "04"}, RefusalCase{3420, {}, "CB1350200100", "04"},
        RefusalCase{3420, {}, "CC1150450", "04"}, RefusalCase{3420, {}, "C412", "04"},
        RefusalCase{3420, {}, "C41x", "01"}, RefusalCase{3420, {}, "C41", "02"},
        RefusalCase{3420, {}, "C8110", "02"}, RefusalCase{3420, {}, "C6151", "02"},
        RefusalCase{7640, {}, "CA3005", "04"}, RefusalCase{7640, {}, "CA3901", "04"},
        RefusalCase{7640, {}, "C5C100", "04"}, RefusalCase{7640, {}, "C5C024", "04"},
        RefusalCase{7640, {}, "C53099", "04"}, RefusalCase{7640, {}, "CD126", "04"},
        RefusalCase{7640, {}, "CD200", "04"}, RefusalCase{7640, {}, "CB3245050400300200", "04"},
        // Total time 901 s, a temperature of 90, an air flow of 24, profile 26, a short text.
        RefusalCase{
            7640,
            {},
            "CE1042500150504012006000000000000000000000000000000000000000000000000000000000",
            "04"},
        RefusalCase{
            7640,
            {},
            "CE1041060090500000000000000000000000000000000000000000000000000000000000000000",
            "04"},
        RefusalCase{
            7640,
            {},
            "CE1041060150240000000000000000000000000000000000000000000000000000000000000000",
            "04"},
        RefusalCase{
            7640,
            {},
            "CE1261060150500000000000000000000000000000000000000000000000000000000000000000",
            "04"},
        RefusalCase{7640,
                    {},
                    "CE104106015050000000000000000000000000000000000000000000000000000000000000000",
                    "02"}));

TEST(SimRefusal, NoToolRefusesSwitchingOn) {
    SimBus bus{std::make_shared<ManualSimClock>()};
    ASSERT_TRUE(bus.AddStation(3420, 1));
    // Channel 1 gets tool code 0, meaning no tool. It is set on the station directly, so this case
    // cannot be a row of the tables above.
    bus.WithStation(1, [](SimStation& s) { s.SetTool(1, 0); });
    EXPECT_EQ(PayloadOf(bus.Exchange(Request(1, "C21"))), Bytes("01 'N21' '03'"));
    // Status still answers, with tool code 0 in the tool byte.
    EXPECT_EQ(PayloadOf(bus.Exchange(Request(1, "C10"))).at(6), 0x00);
}

TEST(SimRefusal, RefusedCommandsLeaveTheStationAsItWas) {
    SimBus bus{std::make_shared<ManualSimClock>()};
    ASSERT_TRUE(bus.AddStation(3480, 1));
    const auto ask = [&](const char* text) { return PayloadOf(bus.Exchange(Request(1, text))); };
    // Both snapshots must be taken before the first bad command, as they are what the station is
    // compared with afterwards.
    const SimBytes limits = ask("C1J");
    const SimBytes status = ask("C10");
    // Each text fails at a different point: a value, a reversed pair, a pair outside the range,
    // letters for digits, and a valid C411 with one character too many. The last must not switch
    // the unit to Fahrenheit before its length is found wrong.
    for (const char* bad : {"C51481", "CC1150450", "CC2500100", "C52abc", "C411x"}) {
        EXPECT_EQ(ask(bad).at(1), 'N') << bad;
    }
    EXPECT_EQ(ask("C1J"), limits);
    EXPECT_EQ(ask("C10"), status);
}

}  // namespace
