// What the "Set" buttons of the "text set" pages send, refuse and skip.
#include <ostream>

#include "settings_fixture.h"

namespace {

using Field = std::pair<const char*, const char*>;  // edit stem, text

// Drives one press of a "Set" button and states its outcome. The test opens the text page of the
// model in the given unit, types the fields, clicks the button and compares what the recording
// console saw. A case ends in one of three ways: a command is sent, the input is refused with a
// box and a focus change, or nothing happens at all because a needed field is empty. Two further
// tests cover what a table row cannot: that a refusal leaves fields and record untouched, and that
// a later reply changes the accepted range.
struct SetCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    StationModel model;
    // 0 selects the Celsius ranges and 1 the Fahrenheit ones. It reaches the page as the lowest
    // bit of the flags in the replies, not through a setter.
    int unit;
    // Stems without the "edit_" prefix, which the fixture adds. Fields left out keep whatever the
    // page put there; the list is empty for a button that reads no field.
    std::vector<Field> fields;
    // Full object name, unlike the stems above.
    const char* button;
    // Sent text, or empty when nothing may be sent.
    const char* sent;
    // Refusal box text and the field that gets the focus; empty when nothing is refused.
    const char* message;
    // Full object name again: the field typed as "LL" is expected here as "edit_LL".
    const char* focus;
};

// Lets GoogleTest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// Each range text names both units, so the box does not tell which one was applied. The bounds
// match by conversion: 150 * 9 / 5 + 32 = 302 and 480 * 9 / 5 + 32 = 896. The texts are compared
// character by character with what the page shows.
const char* const kSoldering = "input error [150-480C]or [302-896F]";
// The 3310 starts higher than the 3420: a standby temperature of 250 is sent by the 3420 and
// refused by the 3310.
const char* const k3310Range = "input error [300-480C]or [572-896F]";
const char* const kHotAirRange = "input error [100-480C]or [212-896F]";
// Shared by the shutdown and standby delays. Both ends are allowed, so 120 is sent while 121 and
// -1 are refused.
const char* const kDelay = "input error [000-120min]";
// Shown only when the lower limit exceeds the upper one. Equal limits pass: 300 and 300 go out as
// CC1300300.
const char* const kOrder = "make sure Lower<Uppser";
// Zero stands apart from the continuous range, so 5 is refused although it lies between two
// accepted values, 0 and 10.
const char* const kTiming = "input error [000, 010-900S]";

constexpr StationModel k3310 = StationModel::Ro3310;
constexpr StationModel k3420 = StationModel::Di3420;
constexpr StationModel k3480 = StationModel::Da3480;
constexpr StationModel k7640 = StationModel::Ri7640;

// In the commands built from fields, the third character follows the target: 1 for the
// single-channel 3310 and 3420, 2 for the Channel2 buttons of the 3480, 3 for the 7640. The typed
// texts follow without padding or separators, so a timing of 10 gives CA310 and a delay of 045
// gives C72045. Text that is no number counts as 0 in the range check: "abc" passes as an offset,
// where 0 is in range, and is refused as a temperature. The struct holds vectors, so the table is
// built by a function rather than as a constant array.
std::vector<SetCase> Cases() {
    return {
        // Offsets: the typed text itself goes out once its value is in range.
        {"OffsetLowestCelsius",
         k3310,
         0,
         {{"TempeOffset", "-50"}},
         "button_TempeOffset_Set",
         "C61-50",
         "",
         ""},
        {"OffsetHighestCelsius",
         k3310,
         0,
         {{"TempeOffset", "50"}},
         "button_TempeOffset_Set",
         "C6150",
         "",
         ""},
        {"OffsetPaddedNegative",
         k3420,
         0,
         {{"TempeOffset", "-05"}},
         "button_TempeOffset_Set",
         "C61-05",
         "",
         ""},
        {"OffsetBelowCelsius",
         k3310,
         0,
         {{"TempeOffset", "-51"}},
         "button_TempeOffset_Set",
         "",
         "input error[-50 50]",
         "edit_TempeOffset"},
        {"OffsetLowestFahrenheit",
         k3310,
         1,
         {{"TempeOffset", "-90"}},
         "button_TempeOffset_Set",
         "C61-90",
         "",
         ""},
        {"OffsetBelowFahrenheit",
         k3310,
         1,
         {{"TempeOffset", "-91"}},
         "button_TempeOffset_Set",
         "",
         "input error[-90 90]",
         "edit_TempeOffset"},
        {"OffsetAboveFahrenheit",
         k3420,
         1,
         {{"TempeOffset", "91"}},
         "button_TempeOffset_Set",
         "",
         "input error[-90 90]",
         "edit_TempeOffset"},
        {"OffsetNotANumberReadsZero",
         k3310,
         0,
         {{"TempeOffset", "abc"}},
         "button_TempeOffset_Set",
         "C61abc",
         "",
         ""},
        {"OffsetLeadingBlanks",
         k3310,
         0,
         {{"TempeOffset", "  -50"}},
         "button_TempeOffset_Set",
         "C61  -50",
         "",
         ""},
        {"OffsetEmpty", k3310, 0, {{"TempeOffset", ""}}, "button_TempeOffset_Set", "", "", ""},
        {"OffsetChannel2",
         k3480,
         0,
         {{"Channel2_TempeOffset", "-20"}},
         "button_Channel2_TempeOffset_Set",
         "C62-20",
         "",
         ""},
        {"OffsetHotAir",
         k7640,
         0,
         {{"TempeOffset", "-50"}},
         "button_TempeOffset_Set",
         "C63-50",
         "",
         ""},
        {"OffsetHotAirFahrenheit",
         k7640,
         1,
         {{"TempeOffset", "-91"}},
         "button_TempeOffset_Set",
         "",
         "input error[-90 90]",
         "edit_TempeOffset"},
        {"OffsetHotAirEmpty",
         k7640,
         0,
         {{"TempeOffset", ""}},
         "button_TempeOffset_Set",
         "",
         "",
         ""},

        // Shutdown delay.
        {"ShutdownHighest",
         k3310,
         0,
         {{"ShutdownDelay", "120"}},
         "button_ShutdownDelay_Set",
         "C71120",
         "",
         ""},
        {"ShutdownAbove",
         k3310,
         0,
         {{"ShutdownDelay", "121"}},
         "button_ShutdownDelay_Set",
         "",
         kDelay,
         "edit_ShutdownDelay"},
        {"ShutdownNegative",
         k3420,
         0,
         {{"ShutdownDelay", "-1"}},
         "button_ShutdownDelay_Set",
         "",
         kDelay,
         "edit_ShutdownDelay"},
        {"ShutdownNotANumber",
         k3310,
         0,
         {{"ShutdownDelay", "abc"}},
         "button_ShutdownDelay_Set",
         "C71abc",
         "",
         ""},
        {"ShutdownEmpty",
         k3310,
         0,
         {{"ShutdownDelay", ""}},
         "button_ShutdownDelay_Set",
         "",
         "",
         ""},
        {"ShutdownChannel2",
         k3480,
         0,
         {{"Channel2_ShutdownDelay", "045"}},
         "button_Channel2_ShutdownDelay_Set",
         "C72045",
         "",
         ""},

        // Standby: the delay goes first, the temperature is checked first.
        {"Standby3420",
         k3420,
         0,
         {{"StandbyTempe", "200"}, {"StandbyDelay", "030"}},
         "button_StandbyDelay_Set",
         "C91030200",
         "",
         ""},
        {"Standby3420Accepts250",
         k3420,
         0,
         {{"StandbyTempe", "250"}, {"StandbyDelay", "010"}},
         "button_StandbyDelay_Set",
         "C91010250",
         "",
         ""},
        {"Standby3310Refuses250BeforeTheDelay",
         k3310,
         0,
         {{"StandbyTempe", "250"}, {"StandbyDelay", "999"}},
         "button_StandbyDelay_Set",
         "",
         k3310Range,
         "edit_StandbyTempe"},
        {"StandbyDelayAbove",
         k3310,
         0,
         {{"StandbyTempe", "350"}, {"StandbyDelay", "121"}},
         "button_StandbyDelay_Set",
         "",
         kDelay,
         "edit_StandbyDelay"},
        {"StandbyTemperatureNotANumber",
         k3420,
         0,
         {{"StandbyTempe", "abc"}, {"StandbyDelay", "010"}},
         "button_StandbyDelay_Set",
         "",
         kSoldering,
         "edit_StandbyTempe"},
        {"StandbyEmptyDelay",
         k3420,
         0,
         {{"StandbyTempe", "200"}, {"StandbyDelay", ""}},
         "button_StandbyDelay_Set",
         "",
         "",
         ""},
        {"StandbyChannel2",
         k3480,
         0,
         {{"Channel2_StandbyTempe", "300"}, {"Channel2_StandbyDelay", "005"}},
         "button_Channel2_StandbyDelay_Set",
         "C92005300",
         "",
         ""},

        // Shortcuts: the field labelled 3 goes first.
        {"Shortcut1BelowThe3420Range",
         k3420,
         0,
         {{"TempeShortCut_1", "100"}, {"TempeShortCut_2", "200"}, {"TempeShortCut_3", "350"}},
         "button_TempeShortCut_Set",
         "",
         kSoldering,
         "edit_TempeShortCut_1"},
        {"ShortcutsInRange",
         k3420,
         0,
         {{"TempeShortCut_1", "150"}, {"TempeShortCut_2", "200"}, {"TempeShortCut_3", "350"}},
         "button_TempeShortCut_Set",
         "CB1350200150",
         "",
         ""},
        {"ShortcutNotANumber",
         k3420,
         0,
         {{"TempeShortCut_1", "150"}, {"TempeShortCut_2", "abc"}, {"TempeShortCut_3", "350"}},
         "button_TempeShortCut_Set",
         "",
         kSoldering,
         "edit_TempeShortCut_2"},
        {"Shortcuts3310Fahrenheit896",
         k3310,
         1,
         {{"TempeShortCut_1", "896"}, {"TempeShortCut_2", "600"}, {"TempeShortCut_3", "572"}},
         "button_TempeShortCut_Set",
         "CB1572600896",
         "",
         ""},
        {"Shortcuts3310Fahrenheit897",
         k3310,
         1,
         {{"TempeShortCut_1", "600"}, {"TempeShortCut_2", "600"}, {"TempeShortCut_3", "897"}},
         "button_TempeShortCut_Set",
         "",
         k3310Range,
         "edit_TempeShortCut_3"},
        {"ShortcutsChannel2",
         k3480,
         0,
         {{"Channel2_TempeShortCut_1", "150"},
          {"Channel2_TempeShortCut_2", "250"},
          {"Channel2_TempeShortCut_3", "480"}},
         "button_Channel2_TempeShortCut_Set",
         "CB2480250150",
         "",
         ""},

        // Limits: upper goes first; lower is checked first, the order after both ranges.
        {"LimitsEqual",
         k3310,
         0,
         {{"LL", "300"}, {"UL", "300"}},
         "button_Tempe_LL_UL_Set",
         "CC1300300",
         "",
         ""},
        {"Limits3420",
         k3420,
         0,
         {{"LL", "150"}, {"UL", "450"}},
         "button_Tempe_LL_UL_Set",
         "CC1450150",
         "",
         ""},
        {"LimitsCrossed",
         k3310,
         0,
         {{"LL", "400"}, {"UL", "300"}},
         "button_Tempe_LL_UL_Set",
         "",
         kOrder,
         "edit_UL"},
        {"LimitsLowerOutOfRangeFirst",
         k3420,
         0,
         {{"LL", "100"}, {"UL", "999"}},
         "button_Tempe_LL_UL_Set",
         "",
         kSoldering,
         "edit_LL"},
        {"LimitsUpperOutOfRange",
         k3420,
         0,
         {{"LL", "200"}, {"UL", "481"}},
         "button_Tempe_LL_UL_Set",
         "",
         kSoldering,
         "edit_UL"},
        {"LimitsFahrenheit",
         k3420,
         1,
         {{"LL", "302"}, {"UL", "896"}},
         "button_Tempe_LL_UL_Set",
         "CC1896302",
         "",
         ""},
        {"LimitsChannel2",
         k3480,
         0,
         {{"Channel2_LL", "200"}, {"Channel2_UL", "400"}},
         "button_Channel2_Tempe_LL_UL_Set",
         "CC2400200",
         "",
         ""},
        {"LimitsHotAir",
         k7640,
         0,
         {{"Lower", "100"}, {"Upper", "480"}},
         "button_TempeUpperLower_Set",
         "CC3480100",
         "",
         ""},
        {"LimitsHotAirCrossed",
         k7640,
         0,
         {{"Lower", "400"}, {"Upper", "300"}},
         "button_TempeUpperLower_Set",
         "",
         kOrder,
         "edit_Upper"},
        {"LimitsHotAirBelowRange",
         k7640,
         0,
         {{"Lower", "99"}, {"Upper", "300"}},
         "button_TempeUpperLower_Set",
         "",
         kHotAirRange,
         "edit_Lower"},

        // Timing work: 0, or 10 to 900 seconds.
        {"TimingZero", k7640, 0, {{"TimingWork", "0"}}, "button_TimingWork_Set", "CA30", "", ""},
        {"TimingTen", k7640, 0, {{"TimingWork", "10"}}, "button_TimingWork_Set", "CA310", "", ""},
        {"TimingHighest",
         k7640,
         0,
         {{"TimingWork", "900"}},
         "button_TimingWork_Set",
         "CA3900",
         "",
         ""},
        {"TimingFive",
         k7640,
         0,
         {{"TimingWork", "5"}},
         "button_TimingWork_Set",
         "",
         kTiming,
         "edit_TimingWork"},
        {"TimingAbove",
         k7640,
         0,
         {{"TimingWork", "901"}},
         "button_TimingWork_Set",
         "",
         kTiming,
         "edit_TimingWork"},
        {"TimingNotANumber",
         k7640,
         0,
         {{"TimingWork", "abc"}},
         "button_TimingWork_Set",
         "CA3abc",
         "",
         ""},
        {"TimingEmpty", k7640, 0, {{"TimingWork", ""}}, "button_TimingWork_Set", "", "", ""},

        // Hot-air shortcuts: air flows of 3, 2, 1, then temperatures of 3, 2, 1.
        {"HotAirShortcuts",
         k7640,
         0,
         {{"1_Tempe", "200"},
          {"1_Air", "80"},
          {"2_Tempe", "300"},
          {"2_Air", "50"},
          {"3_Tempe", "400"},
          {"3_Air", "50"}},
         "button_ShortCut_Set",
         "CB3505080400300200",
         "",
         ""},
        {"HotAirShortcutAirBelow",
         k7640,
         0,
         {{"1_Tempe", "200"},
          {"1_Air", "80"},
          {"2_Tempe", "300"},
          {"2_Air", "24"},
          {"3_Tempe", "400"},
          {"3_Air", "50"}},
         "button_ShortCut_Set",
         "",
         "input error [25-99]",
         "edit_2_Air"},
        {"HotAirShortcutTemperaturesBeforeAir",
         k7640,
         0,
         {{"1_Tempe", "200"},
          {"1_Air", "24"},
          {"2_Tempe", "300"},
          {"2_Air", "50"},
          {"3_Tempe", "481"},
          {"3_Air", "50"}},
         "button_ShortCut_Set",
         "",
         kHotAirRange,
         "edit_3_Tempe"},
        {"HotAirShortcutsFahrenheit",
         k7640,
         1,
         {{"1_Tempe", "212"},
          {"1_Air", "25"},
          {"2_Tempe", "500"},
          {"2_Air", "99"},
          {"3_Tempe", "896"},
          {"3_Air", "60"}},
         "button_ShortCut_Set",
         "CB3609925896500212",
         "",
         ""},

        {"SaveFunctionParameters", k7640, 0, {}, "button_SaveFlash", "CF2", "", ""},
    };
}

// Each case gets its own fixture object, so console, container and typed texts never carry over
// from one case to the next.
class SetButton : public SettingsPageTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetButton, SendsTheFieldTextsOrRefusesTheFirstBadField) {
    const SetCase& c = GetParam();
    // Only the unit is given; the other flags keep their defaults. Open feeds these flags while
    // answering the page's read, so the unit is known before anything is typed. It also clears the
    // console at the end, which means that whatever is recorded below comes from the click.
    Open(c.model, StationPage::TextSet, Flags{c.unit});
    for (const auto& [stem, text] : c.fields) {
        // setText bypasses any validator, so texts such as "abc" or "  -50" reach the page's own
        // checks. It does not move the focus either.
        Type(stem, text);
    }
    Button(c.button)->setFocus();  // so that a refusal visibly moves the focus

    // A real mouse event, so the button has to be visible and enabled, as it would for a user.
    Click(c.button);

    const QString sent = QString::fromLatin1(c.sent);
    if (sent.isEmpty()) {
        // On failure the commands that were sent are printed, joined by commas.
        EXPECT_TRUE(console_.submitted.empty()) << console_.Texts().join(',').toStdString();
    } else {
        // Comparing the whole list demands exactly one command with a timeout of one second. A
        // command sent through SubmitRangeCommand would fail as well, because the recorder puts
        // "range:" in front of its text.
        EXPECT_EQ(console_.submitted, std::vector<RecordingConsole::Submitted>({{sent, 1}}));
    }
    const QString message = QString::fromLatin1(c.message);
    if (message.isEmpty()) {
        // Applies to sent commands and to empty fields alike: an empty field stops the command
        // without a box, and the focus stays on the button.
        EXPECT_TRUE(console_.prompts.shown.empty());
        EXPECT_EQ(Focused(), QString::fromLatin1(c.button));
    } else {
        // Exactly one box, and a plain message rather than a question. With 100 and 999 as limits
        // on the 3420 both fields are out of range, yet only the lower one is reported, because
        // checking stops at the first bad field.
        EXPECT_EQ(console_.prompts.shown,
                  std::vector<RecordingPrompts::Shown>({{message, "ZR_Tool", false}}));
        // The focus lands on the field to correct. For crossed limits, where each value is in
        // range by itself, that is the upper one.
        EXPECT_EQ(Focused(), QString::fromLatin1(c.focus));
    }
    // Timed notices are a separate channel of the console; neither sending nor refusing uses it.
    EXPECT_TRUE(console_.notices.empty());
}

// The generator replaces the default running number with the case name, so a single case can be
// picked by a readable filter and keeps its name when rows are added. ValuesIn copies the rows, so
// the temporary vector may go away.
INSTANTIATE_TEST_SUITE_P(Pages, SetButton, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Typed texts stay as they are, and the record only changes through replies.
TEST_F(SettingsPageTest, RefusedInputLeavesFieldsAndRecordAlone) {
    Open(StationModel::Di3420, StationPage::TextSet);
    // Written straight into the container's state in place of a reply. The values 200 and 400
    // differ from the 400 and 300 typed below, so a write from either field to its limit would
    // show.
    Record().tempLower[0] = 200;
    Record().tempUpper[0] = 400;
    // Both values lie within 150 to 480, so they pass the range checks and only the order check
    // can refuse them.
    Type("LL", "400");
    Type("UL", "300");

    Click("button_Tempe_LL_UL_Set");

    // The user's input must survive for correction instead of being reset to the recorded 200 and
    // 400.
    EXPECT_EQ(Edit("LL")->text(), "400");
    EXPECT_EQ(Edit("UL")->text(), "300");
    // The press must not store the typed limits, since the station has not confirmed them.
    EXPECT_EQ(Record().tempLower[0], 200);
    EXPECT_EQ(Record().tempUpper[0], 400);
}

TEST_F(SettingsPageTest, PagesPickTheirRangesByTheUnitOfTheLastReply) {
    // The default flags report unit 0, so the page starts with the Celsius offset range of -50 to
    // 50.
    Open(StationModel::Ro3310, StationPage::TextSet);
    Type("TempeOffset", "-90");
    Click("button_TempeOffset_Set");
    // -90 is below -50, so the press is refused and no command leaves.
    EXPECT_TRUE(console_.submitted.empty());
    // Drops the refusal box as well; the page and its fields are not touched.
    console_.Clear();

    // The reply carries nothing but flags, with the unit bit now 1. The page stays open, so the
    // range has to be chosen at the press and not once when the page is shown.
    FeedFlags(Flags{1});
    // Typed again so that the test holds whether or not the reply rewrote the field.
    Type("TempeOffset", "-90");
    Click("button_TempeOffset_Set");
    // The same text is now the lowest value of the Fahrenheit range, -90 to 90, and goes out
    // unchanged behind C61.
    EXPECT_EQ(console_.Texts(), QStringList{"C61-90"});
}

}  // namespace
