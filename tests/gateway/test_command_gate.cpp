/*
 * Runs tables of received command texts through CheckGatewayCommand and compares the decision:
 * either the exact text to send or a part of the reason for refusing. The first table leaves the
 * station's temperature limits at their defaults, so it shows the allow list, the form of the text
 * and the ranges of each model. The second sets limits and expects the temperature to be moved
 * into them, and also checks that UsesStationLimits picks out those commands. A last test shows
 * that an empty configuration refuses a command that is otherwise good.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "command_gate.h"

namespace {

struct GateCase {
    const char* name;
    StationModel model;
    int unit;
    const char* received;
    bool accepted;
    const char* sentOrReason;  // the text sent, or a part of the reason
};

// GoogleTest finds this overload by the argument's type and uses it to describe a failing
// parameter, which would otherwise be printed as raw bytes.
void PrintTo(const GateCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(CommandGate, ChecksAllowListThenRanges) {
    CommandConfig commands;
    commands.topic = QStringLiteral("cmd");
    // C31 is left out so that one case fails on the list alone. C00 is on the list but has no
    // range check, and is refused for that: being listed is not enough to be sent.
    commands.allowedCodes = {"C51", "C52", "C53", "C5C", "C21", "C2A",
                             "C61", "C81", "C91", "C41", "C00", "C71"};
    const GateCase& c = GetParam();
    StationRules station;
    station.unit = c.unit;
    const GateDecision d =
        CheckGatewayCommand(commands, c.model, station, QString::fromLatin1(c.received));
    EXPECT_EQ(d.accepted, c.accepted) << d.reason.toStdString();
    if (c.accepted) {
        EXPECT_EQ(d.text.toStdString(), c.sentOrReason);
    } else {
        // Only a part of the reason is compared, so the wording around it may change without
        // touching the table.
        EXPECT_TRUE(d.reason.contains(QString::fromLatin1(c.sentOrReason)))
            << d.reason.toStdString();
    }
}

using M = StationModel;
// Each case fails or passes for one cause. " C51350 " comes out as "C51350" because surrounding
// blanks are dropped. C51149 is one below the Celsius minimum of 150, while C51896 passes only
// because unit 1 selects Fahrenheit. C52300 is refused for the 3420 and accepted for the 3480, so
// the channel check depends on the model. In C91121200 the first three digits, 121, exceed 120.
// The two bytes of the last case become two characters above ASCII. The names must be unique and
// alphanumeric, since they become test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandGate,
    ::testing::Values(
        GateCase{"NotAllowed", M::Di3420, 0, "C31", false, "C31 is not in the allow list"},
        GateCase{"SetInRange", M::Di3420, 0, " C51350 ", true, "C51350"},
        GateCase{"SetBelowRange", M::Di3420, 0, "C51149", false, "input error [150-480C]"},
        GateCase{"SetInFahrenheit", M::Di3420, 1, "C51896", true, "C51896"},
        GateCase{"SetLetters", M::Di3420, 0, "C5135x", false, "takes 3 digits"},
        GateCase{"SetSecondChannelOf3420", M::Di3420, 0, "C52300", false, "no such channel"},
        GateCase{"SetSecondChannelOf3480", M::Da3480, 0, "C52300", true, "C52300"},
        GateCase{"SetHotAirOf7640", M::Ri7640, 0, "C53100", true, "C53100"},
        GateCase{"AirOutOfRange", M::Ri7640, 0, "C5C100", false, "input error [25-99]"},
        GateCase{"AirOnSolderingStation", M::Da3480, 0, "C5C050", false, "no such channel"},
        GateCase{"SwitchOn", M::Da3480, 0, "C21", true, "C21"},
        GateCase{"SwitchWithParameters", M::Da3480, 0, "C211", false, "takes 0 digits"},
        GateCase{"SuctionGunOn3310", M::Ro3310, 0, "C2A", true, "C2A"},
        GateCase{"SuctionGunOn3480", M::Da3480, 0, "C2A", false, "no such channel"},
        GateCase{"OffsetInRange", M::Da3480, 0, "C61-20", true, "C61-20"},
        GateCase{"OffsetOutOfRange", M::Da3480, 0, "C61-60", false, "input error[-50 50]"},
        GateCase{"LockBadValue", M::Da3480, 0, "C812", false, "takes 0 or 1"},
        GateCase{"StandbyTooLong", M::Da3480, 0, "C91121200", false, "input error [000-120min]"},
        GateCase{"StandbyFine", M::Da3480, 0, "C91010200", true, "C91010200"},
        GateCase{"UnitFahrenheit", M::Da3480, 0, "C411", true, "C411"},
        GateCase{"AllowedWithoutCheck", M::Da3480, 0, "C00", false, "no range check"},
        GateCase{"NotACommand", M::Da3480, 0, "X51350", false, "not a command text"},
        GateCase{"NonAscii", M::Da3480, 0, "C51\xC3\xA9", false, "printable ASCII"}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// The limits belong to one channel; the received text and the text sent differ only when the value
// had to be moved.
struct LimitCase {
    const char* name;
    StationModel model;
    int channel;  // 1..3
    int lower;
    int upper;
    const char* received;
    const char* sent;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandGateLimits : public ::testing::TestWithParam<LimitCase> {};

// The operation pages' rule: in range for the model, then raised or lowered to the station's
// limits of that channel; limits not read (0) leave the value as it came.
TEST_P(CommandGateLimits, SetTemperatureIsClampedToTheStationsLimits) {
    const LimitCase& c = GetParam();
    CommandConfig commands;
    commands.topic = QStringLiteral("cmd");
    commands.allowedCodes = {"C51", "C52", "C53"};
    StationRules station;
    // The other channels' limits are far off, so that a wrong channel shows.
    station.tempLower = {470, 470, 470};
    station.tempUpper = {475, 475, 475};
    // Channels count from 1 and the arrays from 0. In the SecondChannel case index 1 gets 180 and
    // 300, so C52350 becomes C52300; taking another channel's limits would give 470 instead.
    station.tempLower[static_cast<size_t>(c.channel - 1)] = c.lower;
    station.tempUpper[static_cast<size_t>(c.channel - 1)] = c.upper;
    const GateDecision d =
        CheckGatewayCommand(commands, c.model, station, QString::fromLatin1(c.received));
    ASSERT_TRUE(d.accepted) << d.reason.toStdString();
    EXPECT_EQ(d.text.toStdString(), c.sent);
    // Holds for the value that needed no moving as well: the answer depends on the command text,
    // not on the limits.
    EXPECT_TRUE(UsesStationLimits(QString::fromLatin1(c.received)));
}

// C51150 is the lowest value the model takes, so it passes the range check first and is then
// raised to 200. NotReadYet has limits of 0 for its own channel and must still send 350.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandGateLimits,
    ::testing::Values(LimitCase{"AboveUpper", M::Di3420, 1, 200, 400, "C51450", "C51400"},
                      LimitCase{"BelowLower", M::Di3420, 1, 200, 400, "C51150", "C51200"},
                      LimitCase{"Within", M::Di3420, 1, 200, 400, "C51350", "C51350"},
                      LimitCase{"SecondChannel", M::Da3480, 2, 180, 300, "C52350", "C52300"},
                      LimitCase{"HotAir", M::Ri7640, 3, 150, 350, "C53400", "C53350"},
                      LimitCase{"NotReadYet", M::Da3480, 1, 0, 0, "C51350", "C51350"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A bare C51 carries no temperature, so even that code does not count as using the limits.
TEST(CommandGateLimitsUse, OnlySetTemperaturesUseTheLimits) {
    for (const char* text : {"C5C050", "C21", "C61-20", "C51", "C411"}) {
        EXPECT_FALSE(UsesStationLimits(QString::fromLatin1(text))) << text;
    }
}

// C51350 is in range for this model, so the refusal can only come from the default configuration,
// which has no command topic and no allowed codes.
TEST(CommandGateDefault, ReadOnlyWithoutConfiguration) {
    const GateDecision d =
        CheckGatewayCommand({}, StationModel::Da3480, {}, QStringLiteral("C51350"));
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.reason, QStringLiteral("the gateway takes no commands"));
}

}  // namespace
