/*
 * Checks how RefreshOperationStatus and HotAirStatus turn a StationRecord into the texts and check
 * marks of a view. Tests write raw codes into the record and compare the returned view.
 * RefreshOperationStatus also changes its input: it zeroes the shortcuts of a channel without a
 * tool, tracks toolPresence and can queue commands in the state. Several tests therefore inspect
 * the state after the call, and repeated calls in one test build on each other.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "reply_tables.h"
#include "status_display.h"

namespace {

class OperationStatus : public ::testing::Test {
  protected:
    StationRecord& r() { return state.record; }
    // Runs a full refresh, so a call counts as one more status and may change state.
    ChannelStatusView Channel1(StationModel model = StationModel::Di3420) {
        return RefreshOperationStatus(model, state).channels[0];
    }
    StationState state;
};

TEST_F(OperationStatus, NoToolDisablesAndZeroesShortcuts) {
    r().toolType[0] = 0;
    r().channelOn[0] = 1;
    r().runState[0] = 7;
    r().temperature[0] = 25;
    r().shortcutTemp[0] = {100, 200, 350};
    const ChannelStatusView v = Channel1();
    EXPECT_EQ(v.typeText, "Unknow");
    EXPECT_EQ(v.runStatus, "NO Tool");
    EXPECT_FALSE(v.checkboxesEnabled);
    EXPECT_EQ(v.temperatureText, "025 C");
    // The captions follow the record, where the refresh has wiped 100, 200 and 350, while the
    // measured 25 is still shown, padded to three digits.
    EXPECT_EQ(v.shortcutCaptions, (std::array<QString, 3>{"000 C", "000 C", "000 C"}));
    EXPECT_EQ(r().shortcutTemp[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(state.toolPresence[0], 0);
}

TEST_F(OperationStatus, ToolFifteenShowsNoToolButStaysEnabled) {
    // Code 15 reads much like a missing tool but takes the other path: the run state is shown, the
    // shortcuts stay and toolPresence is -1, as for a tool in place.
    r().toolType[0] = 15;
    r().channelOn[0] = 1;
    r().channelLocked[0] = 1;
    r().runState[0] = 6;
    r().unit = kUnitFahrenheit;
    r().temperature[0] = 752;
    r().shortcutTemp[0] = {302, 600, 896};
    const ChannelStatusView v = Channel1();
    EXPECT_EQ(v.typeText, "NO TOOL");
    EXPECT_EQ(v.runStatus, "Standby");
    EXPECT_TRUE(v.checkboxesEnabled);
    EXPECT_TRUE(v.openChecked);
    EXPECT_TRUE(v.lockChecked);
    EXPECT_EQ(v.temperatureText, "752 F");
    EXPECT_EQ(v.shortcutCaptions, (std::array<QString, 3>{"302 F", "600 F", "896 F"}));
    EXPECT_EQ(state.toolPresence[0], -1);
}

struct RunStateCase {
    int channelOn;
    int runState;
    const char* shown;
};

void PrintTo(const RunStateCase& c, std::ostream* os) {
    *os << "on" << c.channelOn << "_state" << c.runState;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from OperationStatus.
class RunStatusText : public OperationStatus, public ::testing::WithParamInterface<RunStateCase> {};

TEST_P(RunStatusText, OfAChannelWithATool) {
    r().toolType[0] = 1;
    r().channelOn[0] = GetParam().channelOn;
    r().runState[0] = GetParam().runState;
    EXPECT_EQ(Channel1().runStatus, GetParam().shown);
}

// A channel that is off reads Off even in state 7. The E- texts are numbered from state 10, so 20
// minus 10 gives E-10, and 21 is already blank.
INSTANTIATE_TEST_SUITE_P(Codes, RunStatusText,
                         ::testing::Values(RunStateCase{0, 7, "Off"}, RunStateCase{0, 0, "Off"},
                                           RunStateCase{1, 0, "Normal"}, RunStateCase{1, 4, ""},
                                           RunStateCase{1, 5, ""}, RunStateCase{1, 9, "Heating_s"},
                                           RunStateCase{1, 10, "E-0"}, RunStateCase{1, 20, "E-10"},
                                           RunStateCase{1, 21, ""}, RunStateCase{1, 255, ""}));

TEST_F(OperationStatus, ToolComingBackQueuesShortcutRead) {
    r().toolType[0] = 3;
    Channel1();
    EXPECT_EQ(state.sequenceIndex, -1) << "first status after start queues nothing";

    // Presence goes from -1 to 0 here; the later step back to a tool is what triggers the read.
    r().toolType[0] = 0;
    Channel1();
    EXPECT_EQ(state.sequenceIndex, -1);

    state.commandSequence[2] = "C1J";
    state.sequenceIndex = 1;  // a pending sequence is replaced
    r().toolType[0] = 3;
    Channel1();
    EXPECT_EQ(state.sequenceIndex, 0);
    EXPECT_EQ(state.commandSequence[0], "C1F");
    EXPECT_EQ(state.commandSequence[1], "END");
    EXPECT_EQ(state.toolPresence[0], -1);

    // Back to idle, so that a second queuing would show as index 0.
    state.sequenceIndex = -1;
    Channel1();
    EXPECT_EQ(state.sequenceIndex, -1) << "only once per return";
}

TEST_F(OperationStatus, TwoChannelsOf3480AreIndependent) {
    r().toolType = {2, 0};
    // Slot 2 of these arrays is the one HotAirStatus reads; the two soldering channels use 0 and
    // 1.
    r().channelOn = {1, 1, 0};
    r().channelLocked = {0, 1, 0};
    r().runState = {7, 8, 0};
    r().temperature = {350, 20, 0};
    r().shortcutTemp = {{{150, 250, 350}, {160, 260, 360}}};
    const OperationStatusView v = RefreshOperationStatus(StationModel::Da3480, state);
    ASSERT_EQ(v.channelCount, 2);
    EXPECT_EQ(v.channels[0].runStatus, "Heating");
    EXPECT_EQ(v.channels[0].typeText, "ZR_K250");
    EXPECT_EQ(v.channels[0].shortcutCaptions[2], "350 C");
    EXPECT_EQ(v.channels[1].runStatus, "NO Tool");
    EXPECT_TRUE(v.channels[1].lockChecked);
    EXPECT_FALSE(v.channels[1].checkboxesEnabled);
    EXPECT_EQ(v.channels[1].temperatureText, "020 C");
    EXPECT_EQ(r().shortcutTemp[0], (std::array<int, 3>{150, 250, 350}));
    EXPECT_EQ(r().shortcutTemp[1], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(state.toolPresence, (std::array<int, 2>{-1, 0}));

    EXPECT_EQ(RefreshOperationStatus(StationModel::Di3420, state).channelCount, 1);
}

TEST_F(OperationStatus, SuctionGunOnlyOn3310) {
    r().toolType[0] = 1;
    r().suctionGunOn = 1;
    EXPECT_TRUE(Channel1(StationModel::Ro3310).suctionGunChecked);
    EXPECT_FALSE(Channel1(StationModel::Di3420).suctionGunChecked);
}

TEST(HotAirStatusDisplay, ReadOuts) {
    StationRecord r;
    r.runState[2] = 0;
    r.channelOn[2] = 1;
    r.penOn = 1;
    r.temperature[2] = 95;
    r.airFlow = 50;
    r.hotShortcutAir = {80, 50, 50};
    r.hotShortcutTemp = {200, 300, 400};
    const HotAirStatusView v = HotAirStatus(r);
    EXPECT_EQ(v.runStatus, "");
    EXPECT_TRUE(v.openChecked);
    EXPECT_TRUE(v.penChecked);
    // Hot-air temperatures carry no padding and no unit, unlike "025 C" above, and the captions
    // put air before temperature.
    EXPECT_EQ(v.temperatureText, "95");
    EXPECT_EQ(v.airText, "50 %");
    EXPECT_EQ(v.shortcutCaptions, (std::array<QString, 3>{"80% 200", "50% 300", "50% 400"}));
}

TEST(HotAirStatusDisplay, HeatingChecksOpenWhileTheFlagIsOff) {
    StationRecord r;
    // State 7 alone checks the open box, though channelOn[2] was not set; state 8 does not.
    r.runState[2] = 7;
    EXPECT_TRUE(HotAirStatus(r).openChecked);
    r.runState[2] = 8;
    EXPECT_FALSE(HotAirStatus(r).openChecked);
    EXPECT_EQ(HotAirStatus(r).runStatus, "Cooling");
    EXPECT_FALSE(HotAirStatus(r).penChecked);
}

TEST(ReplyTables, ToolTexts) {
    // Codes 9 and 14, between the known ones, and -1 and 16, outside them, give an empty text.
    const std::pair<int, const char*> cases[] = {
        {0, "Unknow"},   {1, "ZR_K210"}, {5, "ZR_S300"}, {6, "VQ_714C"},
        {7, "ZR_K090"},  {8, "ZR-W007"}, {9, ""},        {14, ""},
        {15, "NO TOOL"}, {16, ""},       {-1, ""},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(ToolText(code), text) << code;
    }
    // The text of state 0 depends on the model: blank for the Ri7640, Normal for the Ro3310.
    EXPECT_EQ(RunStateText(StationModel::Ri7640, 0), "");
    EXPECT_EQ(RunStateText(StationModel::Ro3310, 0), "Normal");
    EXPECT_EQ(RunStateText(StationModel::Ri7640, 3), "S-E");
}

}  // namespace
