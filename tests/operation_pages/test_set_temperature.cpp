/*
 * Checks which temperature command an operation page sends for a typed value or a shortcut button.
 * A typed value is first held against the model's range for the current unit, where it can be
 * refused with a prompt, and then clamped to the station's limits with a notice. A shortcut skips
 * the first step. Both table tests open a page, write the limits into the station record, click,
 * and then compare what the recording console collected.
 */
#include <ostream>

#include "page_fixture.h"

namespace {

// The texts are compared character by character with the prompt, so the missing space before "or"
// is part of the expectation.
const QString k3310Range = QStringLiteral("input error [300-480C]or [572-896F]");
const QString kSolderingRange = QStringLiteral("input error [150-480C]or [302-896F]");
const QString kHotAirRange = QStringLiteral("input error [100-480C]or [212-896F]");
const RecordingConsole::Notice kBelow{QStringLiteral("< TempeLower"), 3};
const RecordingConsole::Notice kAbove{QStringLiteral("> TempeUpper"), 3};

// One typed value on one channel's "Set". refusal empty: `sent` is expected.
struct SetCase {
    const char* name;
    StationModel model;
    int recordIndex;  // 0, 1 (channel 2 of 3480) or 2 (hot air)
    // 0 is Celsius and 1 Fahrenheit; it selects which half of the model's range applies.
    int unit;
    int lower;
    int upper;
    // Kept as text so that a row can hold something that is no number.
    QString typed;
    QString sent;
    QString refusal;
    // Compared in order, so a row with two notices also fixes which limit is applied first.
    std::vector<RecordingConsole::Notice> notices;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// Channel 2 is tested first because only model 3480 has it. After that the 3480 still needs the
// channel in the name, while the other models, hot air included, share the plain one.
QString EditOf(const SetCase& c) {
    return c.recordIndex == 1                ? QStringLiteral("edit_Channel2_SetTempe")
           : c.model == StationModel::Da3480 ? QStringLiteral("edit_Channel1_SetTempe")
                                             : QStringLiteral("edit_SetTempe");
}

// Has to choose by the same conditions as EditOf, or a row would type into one channel and click
// the button of the other.
QString SetButtonOf(const SetCase& c) {
    return c.recordIndex == 1                ? QStringLiteral("button_Channel2_SetTempe_Set")
           : c.model == StationModel::Da3480 ? QStringLiteral("button_Channel1_SetTempe_Set")
                                             : QStringLiteral("button_SetTempe_Set");
}

// Station limits wide enough that they never clamp.
constexpr int kOpenLow = 1;
// The ranges accept nothing below 100 or above 896, so limits of 1 and 999 leave an accepted value
// as it is.
constexpr int kOpenHigh = 999;

// The expected command is C5, the record index plus one, and three digits: 302 on index 1 becomes
// C52302, and 100 on index 2 becomes C53100.
std::vector<SetCase> SetCases() {
    using M = StationModel;
    const int C = 0;
    const int F = 1;
    // In "3420_above_limits" 450 passes the range of 150 to 480 and is then cut to 400. Crossed
    // limits show the order: 350 is raised to the lower limit 400, then cut to the upper limit
    // 300, with both notices. When both limits are 0 the typed value goes out unchanged, though
    // the upper notice still appears.
    return {
        // The model's input range, both ends allowed.
        {"3310_C_299", M::Ro3310, 0, C, kOpenLow, kOpenHigh, "299", "", k3310Range, {}},
        {"3310_C_300", M::Ro3310, 0, C, kOpenLow, kOpenHigh, "300", "C51300", "", {}},
        {"3310_C_480", M::Ro3310, 0, C, kOpenLow, kOpenHigh, "480", "C51480", "", {}},
        {"3310_C_481", M::Ro3310, 0, C, kOpenLow, kOpenHigh, "481", "", k3310Range, {}},
        {"3310_F_571", M::Ro3310, 0, F, kOpenLow, kOpenHigh, "571", "", k3310Range, {}},
        {"3310_F_896", M::Ro3310, 0, F, kOpenLow, kOpenHigh, "896", "C51896", "", {}},
        {"3310_F_897", M::Ro3310, 0, F, kOpenLow, kOpenHigh, "897", "", k3310Range, {}},
        {"3420_C_149", M::Di3420, 0, C, kOpenLow, kOpenHigh, "149", "", kSolderingRange, {}},
        {"3420_C_150", M::Di3420, 0, C, kOpenLow, kOpenHigh, "150", "C51150", "", {}},
        {"3420_F_301", M::Di3420, 0, F, kOpenLow, kOpenHigh, "301", "", kSolderingRange, {}},
        {"3420_F_302", M::Di3420, 0, F, kOpenLow, kOpenHigh, "302", "C51302", "", {}},
        {"3480_ch1_C_150", M::Da3480, 0, C, kOpenLow, kOpenHigh, "150", "C51150", "", {}},
        {"3480_ch2_C_149", M::Da3480, 1, C, kOpenLow, kOpenHigh, "149", "", kSolderingRange, {}},
        {"3480_ch2_F_302", M::Da3480, 1, F, kOpenLow, kOpenHigh, "302", "C52302", "", {}},
        {"3420_not_a_number", M::Di3420, 0, C, kOpenLow, kOpenHigh, "abc", "", kSolderingRange, {}},
        // The station's limits clamp what the range lets through.
        {"3420_above_limits", M::Di3420, 0, C, 200, 400, "450", "C51400", "", {kAbove}},
        {"3420_below_limits", M::Di3420, 0, C, 200, 400, "160", "C51200", "", {kBelow}},
        {"3480_ch2_above_limits", M::Da3480, 1, C, 200, 400, "450", "C52400", "", {kAbove}},
        {"3310_limits_unread", M::Ro3310, 0, C, 0, 0, "350", "C51350", "", {kAbove}},
        {"3480_limits_crossed", M::Da3480, 0, C, 400, 300, "350", "C51300", "", {kBelow, kAbove}},
        // The hot air of model 7640.
        {"7640_C_90", M::Ri7640, 2, C, kOpenLow, kOpenHigh, "90", "", kHotAirRange, {}},
        {"7640_C_500", M::Ri7640, 2, C, kOpenLow, kOpenHigh, "500", "", kHotAirRange, {}},
        {"7640_C_100", M::Ri7640, 2, C, kOpenLow, kOpenHigh, "100", "C53100", "", {}},
        {"7640_F_211", M::Ri7640, 2, F, kOpenLow, kOpenHigh, "211", "", kHotAirRange, {}},
        {"7640_F_896", M::Ri7640, 2, F, kOpenLow, kOpenHigh, "896", "C53896", "", {}},
        {"7640_below_limits", M::Ri7640, 2, C, 200, 450, "150", "C53200", "", {kBelow}},
        {"7640_above_limits", M::Ri7640, 2, C, 200, 450, "470", "C53450", "", {kAbove}},
        {"7640_limits_unread", M::Ri7640, 2, C, 0, 0, "350", "C53350", "", {kAbove}},
    };
}

class SetTemperature : public OperationPageTest, public ::testing::WithParamInterface<SetCase> {};

// Unit and limits are written after Open, so the page has to take them from the record when the
// button is clicked.
TEST_P(SetTemperature, RefusesOutsideTheRangeAndClampsToTheStationLimits) {
    const SetCase& c = GetParam();
    Open(c.model);
    Record().unit = c.unit;
    // Only the limits of the row's own channel are set; a page that looked at another channel's
    // limits would miss the clamping in a row such as "3480_ch2_above_limits".
    Record().tempLower[c.recordIndex] = c.lower;
    Record().tempUpper[c.recordIndex] = c.upper;
    Type(EditOf(c), c.typed);
    // The focus is elsewhere when the button is clicked, as after a mouse click.
    Find<QWidget>(SetButtonOf(c))->setFocus();

    Click(SetButtonOf(c));

    if (c.refusal.isEmpty()) {
        EXPECT_EQ(console.sent, QStringList{c.sent});
        // A single entry also shows that the command was submitted once.
        EXPECT_EQ(console.timeouts, std::vector<int>{1});
        EXPECT_TRUE(console.prompts.boxes.empty());
    } else {
        EXPECT_TRUE(console.sent.isEmpty());
        // Comparing the whole list demands exactly one prompt, with this text and title.
        const std::vector<RecordingPrompts::Box> box{{c.refusal, QStringLiteral("ZR_Tool")}};
        EXPECT_EQ(console.prompts.boxes, box);
        // The focus was put on the button before the click, so finding it in the edit proves that
        // the page moved it.
        EXPECT_TRUE(HasFocus(EditOf(c)))
            << "focus on " << QApplication::focusWidget()->objectName().toStdString();
    }
    // Checked on both paths. Refused rows expect no notice, so the range check must end the action
    // before any clamping.
    EXPECT_EQ(console.notices, c.notices);
    // The typed text stays for the user to correct.
    EXPECT_EQ(Find<QLineEdit>(EditOf(c))->text(), c.typed);
}

// The row's name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, SetTemperature, ::testing::ValuesIn(SetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A shortcut sends the stored temperature, clamped like a typed one but never range-checked.
struct ShortcutCase {
    const char* name;
    StationModel model;
    int recordIndex;
    int button;  // 1..3
    int stored;
    int lower;
    int upper;
    QString sent;
    std::vector<RecordingConsole::Notice> notices;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ShortcutCase> ShortcutCases() {
    using M = StationModel;
    // The 120 of the second row lies below the 3310's typed range of 300 to 480, yet goes out
    // because the station's limits of 100 to 480 admit it. In the last row 0 is not above an upper
    // limit of 0, so no notice appears, and the command is padded to 000.
    return {
        {"3420_stored", M::Di3420, 0, 1, 250, 200, 400, "C51250", {}},
        {"3310_below_range_unchecked", M::Ro3310, 0, 2, 120, 100, 480, "C51120", {}},
        {"3420_above_limits", M::Di3420, 0, 3, 450, 200, 400, "C51400", {kAbove}},
        {"3480_ch2_below_limits", M::Da3480, 1, 2, 150, 200, 400, "C52200", {kBelow}},
        // No tool: the shortcut shows 0 and the limits are unread.
        {"3480_no_tool_limits_unread", M::Da3480, 0, 1, 0, 0, 0, "C51000", {}},
    };
}

class Shortcut : public OperationPageTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(Shortcut, SendsTheStoredTemperatureWithinTheStationLimits) {
    const ShortcutCase& c = GetParam();
    Open(c.model);
    // Buttons count from 1 and the stored temperatures from 0, so button 3 reads index 2.
    Record().shortcutTemp[c.recordIndex][c.button - 1] = c.stored;
    Record().tempLower[c.recordIndex] = c.lower;
    Record().tempUpper[c.recordIndex] = c.upper;

    // Only the 3480 has a group per channel: channel 2 with button 2 gives
    // "button_Channel2_ShortCut_2", while other models give "button_ShortCut_2".
    const QString group = c.model != StationModel::Da3480 ? QString()
                          : c.recordIndex == 0            ? QStringLiteral("Channel1_")
                                                          : QStringLiteral("Channel2_");
    Click(QStringLiteral("button_%1ShortCut_%2").arg(group).arg(c.button));

    EXPECT_EQ(console.sent, QStringList{c.sent});
    EXPECT_EQ(console.notices, c.notices);
    // A shortcut never prompts, even for a value that would be refused if typed.
    EXPECT_TRUE(console.prompts.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, Shortcut, ::testing::ValuesIn(ShortcutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
