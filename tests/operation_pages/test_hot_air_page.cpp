/*
 * Checks how the hot-air page turns clicks into commands and replies into shown values, with a
 * recording console in place of the link. A shortcut is a sequence of two commands: the
 * temperature goes out on the click, and the air flow follows only after a positive reply. The
 * sequence index is 0 after the click and -1 once the sequence has ended or been refused. The
 * one-key buttons go through the range command instead and need an end address other than 0.
 */
#include <ostream>
#include "page_fixture.h"

namespace {

class HotAirPage : public OperationPageTest {
  protected:
    void SetUp() override {
        // Must come first: it creates the container through which Record() reaches the station
        // record.
        Open(StationModel::Ri7640);
        // The two lists pair up by index: button 2 stands for 50 % air at 300 degrees.
        Record().hotShortcutAir = {80, 50, 50};
        Record().hotShortcutTemp = {200, 300, 400};
    }
};

TEST_F(HotAirPage, ShortcutSendsTheTemperatureAtOnceAndTheAirAfterThePositiveReply) {
    // This page takes its limits from index 2; 300 lies within 100 to 480, so it is sent unchanged
    // and without a notice.
    Record().tempLower[2] = 100;
    Record().tempUpper[2] = 480;

    Click("button_ShortCut_2");

    EXPECT_EQ(console.sent, QStringList{"C53300"});
    EXPECT_EQ(container->State().sequenceIndex, 0);
    EXPECT_TRUE(console.notices.empty());

    Feed(Accepted("53", 0x00, ChannelOn(3), 0x00));
    EXPECT_EQ(console.sent, (QStringList{"C53300", "C5C050"}));

    Feed(Accepted("5C", 0x00, ChannelOn(3), 0x00));
    EXPECT_EQ(console.sent.size(), 2);
    EXPECT_EQ(container->State().sequenceIndex, -1);
    EXPECT_EQ(console.timeouts, (std::vector<int>{1, 1}));
}

// The stored 400 exceeds the upper limit of 350, so "C53350" is sent with a notice, while the air
// flow of 99 goes out as it is.
TEST_F(HotAirPage, ShortcutTemperatureIsClampedButItsAirIsNot) {
    Record().tempLower[2] = 200;
    Record().tempUpper[2] = 350;
    Record().hotShortcutAir[2] = 99;

    Click("button_ShortCut_3");
    Feed(Accepted("53", 0x00, 0x00, 0x00));

    EXPECT_EQ(console.sent, (QStringList{"C53350", "C5C099"}));
    const std::vector<RecordingConsole::Notice> above{{"> TempeUpper", 3}};
    EXPECT_EQ(console.notices, above);
}

TEST_F(HotAirPage, RefusedTemperatureDropsTheAirFlow) {
    Record().tempLower[2] = 100;
    Record().tempUpper[2] = 480;

    Click("button_ShortCut_1");
    // An 'N' stands where a positive reply has 'P', followed by the code of the refused command.
    const std::vector<uint8_t> refused{0x01, 'N', '5', '3', '0', '3'};
    Feed(refused);

    EXPECT_EQ(console.sent, QStringList{"C53200"});
    EXPECT_EQ(container->State().sequenceIndex, -1);
}

TEST_F(HotAirPage, SetAirSendsTheTypedPercentWithoutRangeCheck) {
    // The number is padded to three digits, so "5" becomes "C5C005". Type() empties the edit
    // first, otherwise the second round would append to the first.
    for (const char* typed : {"50", "5", "100"}) {
        Type("edit_SetAir", typed);
        Click("button_SetAir_Set");
    }

    EXPECT_EQ(console.sent, (QStringList{"C5C050", "C5C005", "C5C100"}));
    EXPECT_TRUE(console.prompts.boxes.empty());
}

TEST_F(HotAirPage, RefreshShowsTheStatusAndTheStoredShortcuts) {
    Record().runState[2] = 7;
    Record().temperature[2] = 312;
    Record().airFlow = 45;

    Feed(Accepted("99", 0x00, 0x00, 0x00));

    EXPECT_EQ(Find<QLabel>("value_RunStatus")->text(), "Heating");
    // "Heating" checks "Open" even while the station reports the hot air off.
    EXPECT_TRUE(Find<QCheckBox>("check_Open")->isChecked());
    EXPECT_EQ(Find<QLabel>("value_Tempe")->text(), "312");
    EXPECT_EQ(Find<QLabel>("value_Air")->text(), "45 %");
    EXPECT_EQ(Find<QLabel>("value_Tempe")->accessibleName(), "312");
    EXPECT_EQ(Find<QPushButton>("button_ShortCut_1")->text(), "80% 200");
    EXPECT_EQ(Find<QPushButton>("button_ShortCut_3")->text(), "50% 400");
    EXPECT_EQ(Find<QPushButton>("button_ShortCut_3")->accessibleName(), "50% 400");
    EXPECT_TRUE(console.sent.isEmpty());
}

// The one-key buttons of the address range.
struct OneKeyCase {
    const char* button;
    // Shown while the next click sends the on command; the caption below is shown while the next
    // click sends the off command.
    const char* open;
    const char* close;
    const char* on;
    const char* off;
};

void PrintTo(const OneKeyCase& c, std::ostream* os) {
    *os << c.button;
}

class OneKey : public HotAirPage, public ::testing::WithParamInterface<OneKeyCase> {};

TEST_P(OneKey, WithoutAnEndAddressOnlyAsksForOne) {
    const OneKeyCase& c = GetParam();
    console.endAddress = 0;

    Click(c.button);

    const std::vector<RecordingConsole::Notice> ask{{"select AddrEnd", 1}};
    EXPECT_EQ(console.notices, ask);
    EXPECT_TRUE(console.rangeSent.isEmpty());
    EXPECT_TRUE(console.sent.isEmpty());
    // With no range to switch, the caption must stay as it was, or it would claim a switch that
    // was never sent.
    EXPECT_EQ(Find<QPushButton>(c.button)->text(), c.open);
}

TEST_P(OneKey, WithARangeSwitchesEveryStationAndTogglesTheCaption) {
    const OneKeyCase& c = GetParam();
    console.endAddress = 3;
    QPushButton* button = Find<QPushButton>(c.button);

    Click(c.button);
    EXPECT_EQ(console.rangeSent, QStringList{c.on});
    EXPECT_EQ(button->text(), c.close);
    EXPECT_EQ(button->accessibleName(), c.close);

    // The caption turns even when nothing could be sent.
    console.open = false;
    Click(c.button);
    // The recording console stores the text before it answers -2, so the off command is listed
    // although the console is closed.
    EXPECT_EQ(console.rangeSent, (QStringList{c.on, c.off}));
    EXPECT_EQ(button->text(), c.open);

    EXPECT_TRUE(console.sent.isEmpty());
    EXPECT_EQ(console.timeouts, (std::vector<int>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OneKey,
    ::testing::Values(OneKeyCase{"button_OneKey_Open", "Open", "Close", "C23", "C33"},
                      OneKeyCase{"button_OneKey_Pen", "Pen Open", "Pen Close", "C2C", "C3C"}));

}  // namespace
