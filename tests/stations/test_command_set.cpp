/*
 * Checks how field texts, a unit, a channel and limits become a command to send, a refusal with a
 * message and a field to focus, or nothing. Most button presses are rows of one parameterised
 * suite: a row holds a lambda that runs inside the test body, and the expected kind decides which
 * parts of its outcome are compared. Fixed commands, reply timeouts and number reading use plain
 * tables. Profiles take two steps, a check that parses the rows and a command built from its
 * result, so the check's refusals have a suite of their own.
 */
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <limits>
#include <ostream>

#include "command_set.h"
#include "field_value.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = CommandOutcome::Kind;

constexpr int C = kUnitCelsius;
constexpr int F = kUnitFahrenheit;
// Each text names both units, so one constant serves the Celsius and the Fahrenheit rows of a
// model: 299 in Celsius and 897 in Fahrenheit expect the same message on the 3310.
const char* const k3310Range = "input error [300-480C]or [572-896F]";
const char* const k3420Range = "input error [150-480C]or [302-896F]";
const char* const k7640Range = "input error [100-480C]or [212-896F]";

// One button press of a page and what must come of it.
struct Case {
    // Becomes the last part of the gtest name through CaseName, so it may hold only letters,
    // digits and underscores and must be unique within one instantiation. "Channel2" can recur
    // because the prefix differs.
    const char* name;
    // Kept as a callable so that the builder runs in the test body and a failure belongs to the
    // named row, not to the building of the parameter tables.
    std::function<CommandOutcome()> press;
    Kind kind;
    const char* text = "";  // Send: the command; Refuse: the message
    // Compared for refusals only. Send rows that expect notices still write None and 0, because
    // aggregate initialisation has to pass these members to reach the last one.
    InputField focus = InputField::None;
    // Counts from zero, and stays 0 for fields that have no index.
    int focusIndex = 0;
    // Compared for Send only, in order. A row that leaves it out thereby demands that no notice
    // came.
    QStringList notices = {};
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Empty on purpose: it only ties the one test body to the several tables, whose prefixes (Offset,
// Shutdown and so on) keep the test names apart.
class CommandFamily : public ::testing::TestWithParam<Case> {};

TEST_P(CommandFamily, BuildsOrRefuses) {
    const Case& c = GetParam();
    const CommandOutcome out = c.press();
    // Fatal, because the kind selects the comparisons below; after a mismatch they would only add
    // misleading failures.
    ASSERT_EQ(out.kind, c.kind);
    switch (c.kind) {
        case Kind::Send:
            EXPECT_EQ(out.text, QString::fromLatin1(c.text));
            EXPECT_EQ(out.notices, c.notices);
            break;
        case Kind::Refuse:
            EXPECT_EQ(out.message, QString::fromLatin1(c.text));
            EXPECT_EQ(out.focus, c.focus);
            EXPECT_EQ(out.focusIndex, c.focusIndex);
            // A refusal must leave the command empty, so that a caller looking at the text alone
            // has nothing to send.
            EXPECT_TRUE(out.text.isEmpty());
            break;
        case Kind::Skip:
            // A skipped press is silent: neither a command nor a message. The text of the row is
            // not looked at here.
            EXPECT_TRUE(out.text.isEmpty());
            EXPECT_TRUE(out.message.isEmpty());
            break;
    }
}

// Gives names such as Offset/CommandFamily.BuildsOrRefuses/Minus05; without it gtest would number
// the rows, and inserting one would rename those after it.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// The model selects the accepted temperatures and the message: 250 Celsius is refused on the 3310,
// while the 3420 takes 200.
const auto D3310 = StationModel::Ro3310;
const auto D3420 = StationModel::Di3420;
const auto D3480 = StationModel::Da3480;
const auto D7640 = StationModel::Ri7640;

// The typed text follows the group and the channel digit unchanged, so "-05" on channel one gives
// C61-05. The limits depend on the unit: -50 and 050 pass in Celsius and 51 fails, while
// Fahrenheit takes -90 and refuses 091. Text without digits counts as 0 for the range, which is
// why "abc" is within it and goes out as typed. An empty field is not treated as 0 but skipped.
INSTANTIATE_TEST_SUITE_P(
    Offset, CommandFamily,
    ::testing::Values(
        Case{"Minus05", [] { return TemperatureOffset(C, Channel::One, "-05"); }, Kind::Send,
             "C61-05"},
        Case{"Zero", [] { return TemperatureOffset(C, Channel::One, "000"); }, Kind::Send,
             "C61000"},
        Case{"LowestCelsius", [] { return TemperatureOffset(C, Channel::One, "-50"); }, Kind::Send,
             "C61-50"},
        Case{"HighestCelsius", [] { return TemperatureOffset(C, Channel::One, "050"); }, Kind::Send,
             "C61050"},
        Case{"Channel2", [] { return TemperatureOffset(C, Channel::Two, "020"); }, Kind::Send,
             "C62020"},
        Case{"HotAirFahrenheit", [] { return TemperatureOffset(F, Channel::HotAir, "-90"); },
             Kind::Send, "C63-90"},
        Case{"NotANumberReadsZero", [] { return TemperatureOffset(C, Channel::One, "abc"); },
             Kind::Send, "C61abc"},
        Case{"Minus51Celsius", [] { return TemperatureOffset(C, Channel::One, "-51"); },
             Kind::Refuse, "input error[-50 50]", InputField::Offset},
        Case{"51Celsius", [] { return TemperatureOffset(C, Channel::One, "51"); }, Kind::Refuse,
             "input error[-50 50]", InputField::Offset},
        Case{"91Fahrenheit", [] { return TemperatureOffset(F, Channel::One, "091"); }, Kind::Refuse,
             "input error[-90 90]", InputField::Offset},
        Case{"Minus91Fahrenheit", [] { return TemperatureOffset(F, Channel::One, "-91"); },
             Kind::Refuse, "input error[-90 90]", InputField::Offset},
        Case{"EmptySendsNothing", [] { return TemperatureOffset(C, Channel::One, ""); },
             Kind::Skip}),
    CaseName);

// 120 is the last accepted minute and a negative number is refused. FieldValue reads an empty text
// as 0, which is a valid delay, so an empty field has to be recognised by its text and not by its
// number.
INSTANTIATE_TEST_SUITE_P(
    Shutdown, CommandFamily,
    ::testing::Values(
        Case{"Max", [] { return ShutdownDelay(Channel::One, "120"); }, Kind::Send, "C71120"},
        Case{"Channel2", [] { return ShutdownDelay(Channel::Two, "005"); }, Kind::Send, "C72005"},
        Case{"Above", [] { return ShutdownDelay(Channel::One, "121"); }, Kind::Refuse,
             "input error [000-120min]", InputField::ShutdownDelay},
        Case{"Negative", [] { return ShutdownDelay(Channel::One, "-1"); }, Kind::Refuse,
             "input error [000-120min]", InputField::ShutdownDelay},
        Case{"Empty", [] { return ShutdownDelay(Channel::One, ""); }, Kind::Skip}),
    CaseName);

// The delay precedes the temperature in the command although it is passed after it: "200" and
// "030" give C91, 030, 200. The temperature is checked first, so 250 with 999 on the 3310 reports
// the temperature and leaves the delay unmentioned. An empty delay skips the press even when the
// temperature is valid.
INSTANTIATE_TEST_SUITE_P(
    Standby, CommandFamily,
    ::testing::Values(
        Case{"On3420", [] { return Standby(D3420, C, Channel::One, "200", "030"); }, Kind::Send,
             "C91030200"},
        Case{"Channel2", [] { return Standby(D3480, C, Channel::Two, "300", "010"); }, Kind::Send,
             "C92010300"},
        Case{"On3310OutOfRange", [] { return Standby(D3310, C, Channel::One, "250", "030"); },
             Kind::Refuse, k3310Range, InputField::StandbyTemperature},
        Case{"TemperatureBeforeDelay", [] { return Standby(D3310, C, Channel::One, "250", "999"); },
             Kind::Refuse, k3310Range, InputField::StandbyTemperature},
        Case{"DelayAbove", [] { return Standby(D3420, C, Channel::One, "200", "121"); },
             Kind::Refuse, "input error [000-120min]", InputField::StandbyDelay},
        Case{"Fahrenheit3310", [] { return Standby(D3310, F, Channel::One, "897", "010"); },
             Kind::Refuse, k3310Range, InputField::StandbyTemperature},
        Case{"EmptyDelay", [] { return Standby(D3420, C, Channel::One, "200", ""); }, Kind::Skip}),
    CaseName);

// The accepted values have a gap: 0, or 10 to 900. The rows sit on its edges, with 5 inside the
// gap and 901 just past the end.
INSTANTIATE_TEST_SUITE_P(
    Timing, CommandFamily,
    ::testing::Values(Case{"Zero", [] { return TimingWork("000"); }, Kind::Send, "CA3000"},
                      Case{"Ten", [] { return TimingWork("010"); }, Kind::Send, "CA3010"},
                      Case{"Max", [] { return TimingWork("900"); }, Kind::Send, "CA3900"},
                      Case{"Five", [] { return TimingWork("5"); }, Kind::Refuse,
                           "input error [000, 010-900S]", InputField::TimingWork},
                      Case{"Above", [] { return TimingWork("901"); }, Kind::Refuse,
                           "input error [000, 010-900S]", InputField::TimingWork},
                      Case{"Empty", [] { return TimingWork(""); }, Kind::Skip}),
    CaseName);

// Soldering shortcuts send three temperatures, hot-air shortcuts three air values followed by
// three temperatures. A refusal carries the index of the offending button, so the order of the
// checks is visible in the rows that hold two bad values.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, CommandFamily,
    ::testing::Values(Case{"ThirdFirst3420",
                           [] {
                               // The last button goes out first: 160, 200, 350 becomes 350200160
                               // behind CB1.
                               return Shortcuts(D3420, C, Channel::One, {"160", "200", "350"});
                           },
                           Kind::Send, "CB1350200160"},
                      Case{"Channel2",
                           [] {
                               return Shortcuts(D3480, C, Channel::Two, {"150", "250", "480"});
                           },
                           Kind::Send, "CB2480250150"},
                      // 100 is below the 3420 range even though a shortcut button may show it.
                      Case{"BelowRange3420",
                           [] {
                               return Shortcuts(D3420, C, Channel::One, {"100", "200", "350"});
                           },
                           Kind::Refuse, k3420Range, InputField::ShortcutTemperature, 0},
                      Case{"FirstFailureWins",
                           [] {
                               // Both 571 and 897 lie outside 572-896. Index 1 shows that the
                               // check runs from the first button on and stops at the first
                               // failure.
                               return Shortcuts(D3310, F, Channel::One, {"572", "571", "897"});
                           },
                           Kind::Refuse, k3310Range, InputField::ShortcutTemperature, 1},
                      Case{"Fahrenheit3310",
                           [] {
                               return Shortcuts(D3310, F, Channel::One, {"572", "700", "896"});
                           },
                           Kind::Send, "CB1896700572"},
                      Case{"HotAir",
                           [] {
                               // Air values lead, two digits each and last button first: 50, 50,
                               // 80. The temperatures follow in the same reversed order as 400,
                               // 300, 200.
                               return HotAirShortcuts(C, {"200", "300", "400"}, {"80", "50", "50"});
                           },
                           Kind::Send, "CB3505080400300200"},
                      Case{"HotAirAir24",
                           [] {
                               // 24 is one below the lowest air value; the temperatures are valid,
                               // so the check gets as far as the air fields.
                               return HotAirShortcuts(C, {"200", "300", "400"}, {"80", "24", "50"});
                           },
                           Kind::Refuse, "input error [25-99]", InputField::ShortcutAir, 1},
                      Case{"HotAirTemperaturesFirst",
                           [] {
                               // Air 24 stands at index 0 and temperature 90 at index 2. Reporting
                               // index 2 proves that all the temperatures are checked before the
                               // first air value.
                               return HotAirShortcuts(C, {"200", "300", "90"}, {"24", "50", "50"});
                           },
                           Kind::Refuse, k7640Range, InputField::ShortcutTemperature, 2},
                      Case{"HotAirFahrenheit",
                           [] {
                               // 212, 896, 25 and 99 are the ends of both ranges and must be
                               // accepted.
                               return HotAirShortcuts(F, {"212", "500", "896"}, {"25", "99", "50"});
                           },
                           Kind::Send, "CB3509925896500212"}),
    CaseName);

// The upper limit is sent first: lower 150 and upper 450 give CC1450150. Equal limits are allowed.
// With 100 and 900 both out of range the lower one is reported, so it is checked first. When both
// are in range but crossed, as with 400 and 300, the focus goes to the upper field.
INSTANTIATE_TEST_SUITE_P(
    Limits, CommandFamily,
    ::testing::Values(
        Case{"UpperFirst", [] { return TemperatureLimits(D3420, C, Channel::One, "150", "450"); },
             Kind::Send, "CC1450150"},
        Case{"Equal", [] { return TemperatureLimits(D3310, C, Channel::One, "300", "300"); },
             Kind::Send, "CC1300300"},
        Case{"Channel2", [] { return TemperatureLimits(D3480, C, Channel::Two, "200", "400"); },
             Kind::Send, "CC2400200"},
        Case{"HotAir", [] { return TemperatureLimits(D7640, C, Channel::HotAir, "100", "480"); },
             Kind::Send, "CC3480100"},
        Case{"LowerAboveUpper",
             [] { return TemperatureLimits(D3310, C, Channel::One, "400", "300"); }, Kind::Refuse,
             "make sure Lower<Uppser", InputField::UpperLimit},
        Case{"LowerOutOfRange",
             [] { return TemperatureLimits(D3420, C, Channel::One, "100", "900"); }, Kind::Refuse,
             k3420Range, InputField::LowerLimit},
        Case{"UpperOutOfRange",
             [] { return TemperatureLimits(D3420, C, Channel::One, "150", "481"); }, Kind::Refuse,
             k3420Range, InputField::UpperLimit}),
    CaseName);

// Characters beyond ASCII would go out as their low byte: U+0139 as '9', so "\u0139\u0139\u0139"
// would pass as 999 or 0 before. Each is refused with the field's range message.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, CommandFamily,
    ::testing::Values(
        Case{"ShutdownDelay", [] { return ShutdownDelay(Channel::One, u"\u0139\u0139\u0139"_s); },
             Kind::Refuse, "input error [000-120min]", InputField::ShutdownDelay},
        Case{"OffsetWithDigits", [] { return TemperatureOffset(C, Channel::One, u"01\u00b2"_s); },
             Kind::Refuse, "input error[-50 50]", InputField::Offset},
        Case{"Timing", [] { return TimingWork(u"\u0130\u0130\u0130"_s); }, Kind::Refuse,
             "input error [000, 010-900S]", InputField::TimingWork},
        Case{"ControlCharacter", [] { return TimingWork(u"010\t"_s); }, Kind::Refuse,
             "input error [000, 010-900S]", InputField::TimingWork},
        Case{"StandbyDelay",
             [] { return Standby(D3420, C, Channel::One, "200", u"\u0130\u0130"_s); }, Kind::Refuse,
             "input error [000-120min]", InputField::StandbyDelay},
        Case{"ShortcutSecond",
             [] {
                 // The low byte of U+0130 is the character 0, so the middle text would look like
                 // 200, a valid 3420 temperature. The escape takes exactly four hex digits; the 0
                 // after it is a character of its own.
                 return Shortcuts(D3420, C, Channel::One, {"160", u"2\u01300"_s, "350"});
             },
             Kind::Refuse, k3420Range, InputField::ShortcutTemperature, 1},
        Case{"HotAirShortcutAir",
             [] {
                 // The low bytes of the last text spell 50, a valid air value, so a check on the
                 // narrowed bytes would let it through.
                 return HotAirShortcuts(C, {"200", "300", "400"}, {"80", "50", u"\u0135\u0130"_s});
             },
             Kind::Refuse, "input error [25-99]", InputField::ShortcutAir, 2},
        Case{"LimitLower",
             [] {
                 // Reduced to low bytes this reads 200, which is in range and below the upper
                 // limit of 450; only a check of the full characters refuses it.
                 return TemperatureLimits(D3420, C, Channel::One, u"\u0132\u0130\u0130"_s, "450");
             },
             Kind::Refuse, k3420Range, InputField::LowerLimit},
        Case{"SetTemperature",
             [] { return SetTemperature(D3420, C, Channel::One, u"\u0133\u0135\u0130"_s, 0, 0); },
             Kind::Refuse, k3420Range, InputField::SetTemperature}),
    CaseName);

// The last two arguments are the lower and the upper limit. SetTemperature refuses values outside
// the model's range, then clamps to the limits with a notice and sends the number, not the typed
// text: "  350" becomes C51350. Crossed limits of 400 and 300 first raise 350 to 400, then lower
// it to 300, giving two notices. Limits of 0 and 0 give the upper notice but leave 350 as it is.
// ShortcutTemperature has no range check: 100 passes with limits 0 and 480, and 0 is padded to
// 000.
INSTANTIATE_TEST_SUITE_P(
    SetTemperature, CommandFamily,
    ::testing::Values(
        Case{"Lowest3310", [] { return SetTemperature(D3310, C, Channel::One, "300", 300, 480); },
             Kind::Send, "C51300"},
        Case{"Highest3310", [] { return SetTemperature(D3310, C, Channel::One, "480", 300, 480); },
             Kind::Send, "C51480"},
        Case{"Below3310", [] { return SetTemperature(D3310, C, Channel::One, "299", 300, 480); },
             Kind::Refuse, k3310Range, InputField::SetTemperature},
        Case{"Above3310", [] { return SetTemperature(D3310, C, Channel::One, "481", 300, 480); },
             Kind::Refuse, k3310Range, InputField::SetTemperature},
        Case{"Fahrenheit896",
             [] { return SetTemperature(D3310, F, Channel::One, "896", 572, 896); }, Kind::Send,
             "C51896"},
        Case{"Fahrenheit897",
             [] { return SetTemperature(D3310, F, Channel::One, "897", 572, 896); }, Kind::Refuse,
             k3310Range, InputField::SetTemperature},
        Case{"Lowest3420", [] { return SetTemperature(D3420, C, Channel::One, "150", 150, 480); },
             Kind::Send, "C51150"},
        Case{"LowestFahrenheit3480",
             [] { return SetTemperature(D3480, F, Channel::Two, "302", 302, 896); }, Kind::Send,
             "C52302"},
        Case{"LeadingBlanks",
             [] { return SetTemperature(D3420, C, Channel::One, "  350", 150, 480); }, Kind::Send,
             "C51350"},
        Case{"NotANumber", [] { return SetTemperature(D3420, C, Channel::One, "x", 0, 0); },
             Kind::Refuse, k3420Range, InputField::SetTemperature},
        Case{"ClampedToUpper",
             [] { return SetTemperature(D3420, C, Channel::One, "450", 200, 400); },
             Kind::Send,
             "C51400",
             InputField::None,
             0,
             {"> TempeUpper"}},
        Case{"ClampedToLower",
             [] { return SetTemperature(D3420, C, Channel::One, "150", 200, 400); },
             Kind::Send,
             "C51200",
             InputField::None,
             0,
             {"< TempeLower"}},
        Case{"LimitsNotRead",
             [] { return SetTemperature(D3420, C, Channel::One, "350", 0, 0); },
             Kind::Send,
             "C51350",
             InputField::None,
             0,
             {"> TempeUpper"}},
        Case{"CrossedLimitsUpperWins",
             [] { return SetTemperature(D3420, C, Channel::One, "350", 400, 300); },
             Kind::Send,
             "C51300",
             InputField::None,
             0,
             {"< TempeLower", "> TempeUpper"}},
        Case{"HotAirBelow", [] { return SetTemperature(D7640, C, Channel::HotAir, "90", 0, 0); },
             Kind::Refuse, k7640Range, InputField::SetTemperature},
        Case{"HotAirAbove", [] { return SetTemperature(D7640, C, Channel::HotAir, "500", 0, 0); },
             Kind::Refuse, k7640Range, InputField::SetTemperature},
        Case{"HotAirClampedLower",
             [] { return SetTemperature(D7640, C, Channel::HotAir, "150", 200, 450); },
             Kind::Send,
             "C53200",
             InputField::None,
             0,
             {"< TempeLower"}},
        Case{"HotAirClampedUpper",
             [] { return SetTemperature(D7640, C, Channel::HotAir, "470", 200, 450); },
             Kind::Send,
             "C53450",
             InputField::None,
             0,
             {"> TempeUpper"}},
        Case{"ShortcutZeroNoLimits", [] { return ShortcutTemperature(Channel::One, 0, 0, 0); },
             Kind::Send, "C51000"},
        Case{"ShortcutNoRangeCheck", [] { return ShortcutTemperature(Channel::One, 100, 0, 480); },
             Kind::Send, "C51100"},
        Case{"ShortcutClamped",
             [] { return ShortcutTemperature(Channel::Two, 500, 150, 480); },
             Kind::Send,
             "C52480",
             InputField::None,
             0,
             {"> TempeUpper"}},
        Case{"ShortcutLimitsNotRead",
             [] { return ShortcutTemperature(Channel::HotAir, 300, 0, 0); },
             Kind::Send,
             "C53300",
             InputField::None,
             0,
             {"> TempeUpper"}}),
    CaseName);

// Switching has separate groups for on and off, C2 and C3, followed by the output. The keypad tone
// is inverted: true sends 0 and false sends 1. Profile numbers are padded to two digits and the
// air flow to three, as in CD204 and C5C050.
TEST(FixedTexts, Formats) {
    const std::pair<QString, const char*> cases[] = {
        {SwitchCommand(Output::Channel1, true), "C21"},
        {SwitchCommand(Output::Channel2, false), "C32"},
        {SwitchCommand(Output::HotAir, true), "C23"},
        {SwitchCommand(Output::SuctionGun, false), "C3A"},
        {SwitchCommand(Output::Pen, true), "C2C"},
        {LockCommand(Channel::One, true), "C811"},
        {LockCommand(Channel::Two, false), "C820"},
        {LockCommand(Channel::HotAir, true), "C831"},
        {UnitCommand(kUnitFahrenheit), "C411"},
        {UnitCommand(kUnitCelsius), "C410"},
        {KeypadToneCommand(true), "C420"},
        {KeypadToneCommand(false), "C421"},
        {LanguageCommand(0), "C430"},
        {LanguageCommand(1), "C431"},
        {ProfileModeCommand(false), "C440"},
        {ProfileModeCommand(true), "C441"},
        {AirFlowCommand(50), "C5C050"},
        {ProfileChooseCommand(12), "CD112"},
        {ProfileReadCommand(4), "CD204"},
    };
    // EXPECT keeps the loop going after a mismatch. The commands differ from each other, so the
    // printed texts suffice to find the row.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(text, QString::fromLatin1(expected));
    }
}

TEST(ReplyTimeout, FactoryResetWaitsFiveSeconds) {
    // Only the factory reset gets the longer wait of five seconds.
    EXPECT_EQ(ReplyTimeoutSeconds("C00"), 5);
    // Surrounding blanks and the line end do not count when the command is recognised.
    EXPECT_EQ(ReplyTimeoutSeconds(" C00\r\n"), 5);
    // "C001" and "C0" show that the whole trimmed text is compared, neither a prefix nor a part of
    // it.
    for (const char* text : {"C10", "C1A", "C001", "CE1030", "C0"}) {
        EXPECT_EQ(ReplyTimeoutSeconds(text), 1) << text;
    }
}

// Leading blanks and one sign are accepted, then digits are read up to the first other character,
// so "12a" gives 12. Without digits the result is 0. Numbers too large for an int stop at its
// limits instead of wrapping round.
TEST(FieldValue, ReadsLikeTheDialogFields) {
    const std::pair<const char*, int> cases[] = {
        {"350", 350},
        {"  42", 42},
        {"-05", -5},
        {"+7", 7},
        {"000", 0},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"12a", 12},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(FieldValue(text), value) << text;
    }
}

std::array<ProfileRowText, 9> Rows(std::initializer_list<ProfileRowText> used) {
    // The braces leave the unused rows with empty texts, so a test spells out only the rows it
    // needs.
    std::array<ProfileRowText, 9> rows{};
    // Copies without a bound of its own: callers must pass at most nine rows.
    std::copy(used.begin(), used.end(), rows.begin());
    return rows;
}

TEST(ProfileWrite, TwoPointsMake78Characters) {
    // Rows are temperature, air, time.
    const ProfileCheck p =
        CheckProfile(C, "2", Rows({{"150", "50", "60"}, {"250", "60", "120"}}), ProfileUse::Write);
    // Fatal, because the command below is built from this result and means nothing when the check
    // failed.
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.totalTime, 180);
    const QString text = ProfileWriteCommand(7, p);
    // CE1, profile 07 and count 2 are followed by nine blocks of time, temperature and air. The
    // first row, 150, 50, 60, turns into 060, 150, 50. The seven unused points are sent as zeros.
    EXPECT_EQ(text,
              "CE1072"
              "06015050"
              "12025060" +
                  QString("00000000").repeated(7));
    // The length does not depend on the count: 6 characters of header and 9 blocks of 8.
    EXPECT_EQ(text.size(), 78);
}

TEST(ProfileWrite, OnePointOfProfile25) {
    const ProfileCheck p = CheckProfile(C, "1", Rows({{"200", "80", "30"}}), ProfileUse::Write);
    ASSERT_TRUE(p.Ok());
    // The profile number fills both digits here, so it runs directly into the count: 25 and 1 read
    // as 251.
    EXPECT_EQ(ProfileWriteCommand(25, p),
              "CE1251"
              "03020080" +
                  QString("00000000").repeated(8));
}

// All three values of the second row are out of range. With a count of 1 it must neither cause a
// refusal nor reach the command.
TEST(ProfileWrite, RowsBeyondTheCountAreIgnored) {
    const ProfileCheck p =
        CheckProfile(C, "1", Rows({{"200", "80", "30"}, {"999", "1", "999"}}), ProfileUse::Write);
    ASSERT_TRUE(p.Ok());
    // The unused point keeps zero and does not take over the 999 from the row.
    EXPECT_EQ(p.points[1].temperature, 0);
    // Position 14 is where the second block begins: 6 characters of header and 8 of the first
    // point.
    EXPECT_EQ(ProfileWriteCommand(1, p).mid(14, 8), "00000000");
}

TEST(ProfileDelete, SeventyTwoZeros) {
    const QString text = ProfileDeleteCommand(3);
    // Deleting has the form of a write with a count of 0: CE1, 03, 0 and nine empty blocks of
    // eight zeros.
    EXPECT_EQ(text, "CE1030" + QString(72, u'0'));
    EXPECT_EQ(text.size(), 78);
}

// Separate from Case because CheckProfile returns the parsed profile, with the outcome of a
// refusal inside it.
struct ProfileRefusal {
    const char* name;
    int unit;
    const char* count;
    std::array<ProfileRowText, 9> rows;
    ProfileUse use;
    // An empty text demands a refusal that only moves the focus.
    const char* message;
    InputField focus;
    // Counts from zero; 0 as well where the focus is not on a row, as for the point count.
    int row;
};

void PrintTo(const ProfileRefusal& c, std::ostream* os) {
    *os << c.name;
}

class ProfileCheckRefuses : public ::testing::TestWithParam<ProfileRefusal> {};

TEST_P(ProfileCheckRefuses, WithMessageAndFocus) {
    const ProfileRefusal& c = GetParam();
    const ProfileCheck p = CheckProfile(c.unit, c.count, c.rows, c.use);
    ASSERT_FALSE(p.Ok());
    // Not being Ok is not enough: the outcome must be a refusal and not a silent skip.
    EXPECT_EQ(p.refusal.kind, Kind::Refuse);
    EXPECT_EQ(p.refusal.message, QString::fromLatin1(c.message));
    EXPECT_EQ(p.refusal.focus, c.focus);
    EXPECT_EQ(p.refusal.focusIndex, c.row);
}

// Eight rows of 100 seconds plus the given last time, which puts the total on either side of the
// limit: "100" makes 900 and "101" makes 901.
std::array<ProfileRowText, 9> NineOf100(const char* lastTime) {
    std::array<ProfileRowText, 9> rows;
    rows.fill({"200", "50", "100"});
    rows[8].time = lastTime;
    return rows;
}

// Temperatures may be 0 or lie in the range, so 99 Celsius and 211 Fahrenheit fail by one. The
// Air24 row uses temperature 0 to get past that check and reach the air value. A preview refuses
// ten points as a write does, but without a message; a time of 901 gives none even when writing.
// In the overflow row each time is valid alone, so no field gets the focus.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileCheckRefuses,
    ::testing::Values(
        ProfileRefusal{"NoPoints", C, "0", Rows({}), ProfileUse::Write, "input error [1-9]",
                       InputField::PointCount, 0},
        ProfileRefusal{"TenPoints", C, "10", Rows({}), ProfileUse::Write, "input error [1-9]",
                       InputField::PointCount, 0},
        ProfileRefusal{"PreviewOnlyFocuses", C, "10", Rows({}), ProfileUse::Preview, "",
                       InputField::PointCount, 0},
        ProfileRefusal{"Celsius99", C, "2", Rows({{"200", "50", "10"}, {"99", "50", "10"}}),
                       ProfileUse::Write, "input error [0,100-480C]or[0,212-896F]",
                       InputField::PointTemperature, 1},
        ProfileRefusal{"Fahrenheit211", F, "1", Rows({{"211", "50", "10"}}), ProfileUse::Write,
                       "input error [0,100-480C]or[0,212-896F]", InputField::PointTemperature, 0},
        ProfileRefusal{"Air24", C, "1", Rows({{"0", "24", "10"}}), ProfileUse::Write,
                       "input error [25-99]", InputField::PointAir, 0},
        ProfileRefusal{"Air100", C, "1", Rows({{"200", "100", "10"}}), ProfileUse::Write,
                       "input error [25-99]", InputField::PointAir, 0},
        ProfileRefusal{"Time901NoMessage", C, "2",
                       Rows({{"200", "50", "10"}, {"200", "50", "901"}}), ProfileUse::Write, "",
                       InputField::PointTime, 1},
        ProfileRefusal{"TotalAbove900", C, "9", NineOf100("101"), ProfileUse::Write,
                       "total time overflow! [900S]", InputField::None, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileCheck, NineHundredSecondsAndZeroTemperatureAccepted) {
    std::array<ProfileRowText, 9> rows = NineOf100("100");
    // A temperature of 0 is accepted as a value of its own, below the normal range, while the row
    // keeps its air and time.
    rows[0].temperature = "0";
    const ProfileCheck p = CheckProfile(C, "9", rows, ProfileUse::Write);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.totalTime, 900);
    // The first 14 characters are the header, with profile 09 and count 9, and the first point:
    // 100 seconds, temperature 000, air 50.
    EXPECT_EQ(ProfileWriteCommand(9, p).left(14),
              "CE1099"
              "10000050");
}

}  // namespace
