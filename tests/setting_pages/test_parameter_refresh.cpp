// How the "text set" pages show the station record, and what they write into it.
#include <QCheckBox>

#include "settings_fixture.h"

namespace {

using FieldTexts = std::vector<std::pair<const char*, const char*>>;  // edit stem, text

class ParameterRefresh : public SettingsPageTest {
  protected:
    void ExpectFields(const FieldTexts& fields) {
        for (const auto& [stem, text] : fields) {
            QLineEdit* edit = Edit(stem);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), text) << stem;
        }
    }

    // The read-backs of a soldering station with different values on channels 1 and 2.
    void FeedSolderingValues(const Flags& flags) {
        // Offsets are signed bytes: 0xFB is 251 - 256 = -5 for channel 1, 0x0A is 10 for channel
        // 2, and channel 3 stays 0.
        Feed(Positive("1B", flags, {0x00, 0x0A, 0xFB}));  // offsets of channel 3, 2, 1
        Feed(Positive("1C", flags, {0, 30, 15}));         // shutdown delays
        std::vector<uint8_t> standby{0, 20, 10};          // standby delays, then temperatures
        // 300 does not fit in one byte, so temperatures go through Words while the delays before
        // them stay single bytes.
        for (uint8_t b : Words({0, 250, 300})) {
            standby.push_back(b);
        }
        Feed(Positive("1D", flags, standby));
        // Channel 2 shortcuts 3, 2, 1, then channel 1 shortcuts 3, 2, 1.
        Feed(Positive("1F", flags, Words({420, 320, 220, 400, 300, 200})));
        // Upper and lower limit of channel 3, 2, 1.
        Feed(Positive("1J", flags, Words({0, 0, 450, 180, 480, 150})));
    }
};

// Channel 1 comes last in each group of the fed replies, so these texts fail if a reply is read in
// the wrong order. Numbers are three characters wide, the sign included: -5 becomes -05 and 15
// becomes 015.
const FieldTexts kChannel1 = {{"Channel1_TempeOffset", "-05"},
                              {"Channel1_ShutdownDelay", "015"},
                              {"Channel1_StandbyTempe", "300"},
                              {"Channel1_StandbyDelay", "010"},
                              {"Channel1_TempeShortCut_1", "200"},
                              {"Channel1_TempeShortCut_2", "300"},
                              {"Channel1_TempeShortCut_3", "400"},
                              {"Channel1_UL", "480"},
                              {"Channel1_LL", "150"}};

TEST_F(ParameterRefresh, ChannelWithoutToolShowsZeroesAndClearsItsValues) {
    Open(StationModel::Da3480, StationPage::TextSet);
    // 0x11 reports a tool on both channels; the later 0x01 drops the bit of channel 2 and keeps
    // that of channel 1.
    FeedSolderingValues(Flags{0, 0x11});
    ExpectFields(kChannel1);
    ExpectFields({{"Channel2_TempeOffset", "010"},
                  {"Channel2_ShutdownDelay", "030"},
                  {"Channel2_StandbyTempe", "250"},
                  {"Channel2_StandbyDelay", "020"},
                  {"Channel2_TempeShortCut_1", "220"},
                  {"Channel2_TempeShortCut_2", "320"},
                  {"Channel2_TempeShortCut_3", "420"},
                  {"Channel2_UL", "450"},
                  {"Channel2_LL", "180"}});

    // The tool of channel 2 is taken out: the next reply of any kind clears its values.
    FeedFlags(Flags{0, 0x01});

    ExpectFields(kChannel1);
    ExpectFields({{"Channel2_TempeOffset", "000"},
                  {"Channel2_ShutdownDelay", "000"},
                  {"Channel2_StandbyTempe", "000"},
                  {"Channel2_StandbyDelay", "000"},
                  {"Channel2_TempeShortCut_1", "000"},
                  {"Channel2_TempeShortCut_2", "000"},
                  {"Channel2_TempeShortCut_3", "000"},
                  {"Channel2_UL", "000"},
                  {"Channel2_LL", "000"}});
    // The record is zeroed along with the fields, not just the display. Its channel index starts
    // at 0, so [1] is channel 2 and [0] is the untouched channel 1.
    const StationRecord& r = Record();
    EXPECT_EQ(r.tempOffset[1], 0);
    EXPECT_EQ(r.shutdownDelay[1], 0);
    EXPECT_EQ(r.standbyTemp[1], 0);
    EXPECT_EQ(r.standbyDelay[1], 0);
    EXPECT_EQ(r.shortcutTemp[1], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(r.tempUpper[1], 0);
    EXPECT_EQ(r.tempLower[1], 0);
    EXPECT_EQ(r.tempOffset[0], -5);
    EXPECT_EQ(r.tempUpper[0], 480);

    // Channel 2 values read while its tool is missing are cleared again by the same refresh.
    FeedSolderingValues(Flags{0, 0x01});
    // The replies have just brought 10 and 450 for channel 2, yet the missing tool in the same
    // flags wins over them.
    ExpectFields({{"Channel2_TempeOffset", "000"}, {"Channel2_UL", "000"}});
    // Filling fields from the record must not count as input, or a refresh would write to the
    // station.
    EXPECT_TRUE(console_.submitted.empty());
}

TEST_F(ParameterRefresh, SingleChannelPageShowsItsChannelAndClearsItWithoutTool) {
    Open(StationModel::Ro3310, StationPage::TextSet);
    // The replies keep their layout for channels 3, 2 and 1, and the single-channel page takes the
    // channel 1 values from it.
    FeedSolderingValues(Flags{0, 0x03});
    ExpectFields({{"TempeOffset", "-05"},
                  {"ShutdownDelay", "015"},
                  {"StandbyTempe", "300"},
                  {"StandbyDelay", "010"},
                  {"TempeShortCut_1", "200"},
                  {"TempeShortCut_2", "300"},
                  {"TempeShortCut_3", "400"},
                  {"UL", "480"},
                  {"LL", "150"}});

    FeedFlags(Flags{0, 0x00});

    ExpectFields({{"TempeOffset", "000"},
                  {"StandbyTempe", "000"},
                  {"TempeShortCut_3", "000"},
                  {"UL", "000"},
                  {"LL", "000"}});
    EXPECT_EQ(Record().standbyTemp[0], 0);
}

TEST_F(ParameterRefresh, HotAirPageShowsItsValuesAndKeepsThemWithoutTool) {
    Open(StationModel::Ri7640, StationPage::TextSet, Flags{0, 0x00});
    // No tool is reported from the opening on; a soldering page would show zeroes for this, the
    // hot air page must not.
    const Flags flags{0, 0x00};
    // One offset byte here, not three: it lands in tempOffset[2], as checked below, and not in the
    // slot of channel 1.
    Feed(Positive("1B", flags, {0xFB}));
    Feed(Positive("1G", flags, Words({5})));
    std::vector<uint8_t> shortcuts{50, 50, 80};  // air flows of shortcut 3, 2, 1
    // Air flows and temperatures both run from shortcut 3 down to 1, so the last flow, 80, and the
    // last temperature, 200, belong to shortcut 1, which the record keeps at index 0.
    for (uint8_t b : Words({400, 300, 200})) {   // temperatures of shortcut 3, 2, 1
        shortcuts.push_back(b);
    }
    Feed(Positive("1E", flags, shortcuts));
    // The hot air limits travel in the first pair, upper before lower; the other two pairs are
    // zero.
    Feed(Positive("1J", flags, Words({480, 100, 0, 0, 0, 0})));

    ExpectFields({{"TempeOffset", "-05"},
                  {"TimingWork", "005"},
                  {"1_Tempe", "200"},
                  {"1_Air", "80"},
                  {"2_Tempe", "300"},
                  {"2_Air", "50"},
                  {"3_Tempe", "400"},
                  {"3_Air", "50"},
                  {"Lower", "100"},
                  {"Upper", "480"}});
    EXPECT_EQ(Record().tempOffset[2], -5);
    EXPECT_EQ(Record().hotShortcutTemp[0], 200);
}

TEST_F(ParameterRefresh, TempeLockSendsOnClickOnlyAndFollowsTheStation) {
    Open(StationModel::Ri7640, StationPage::TextSet);
    auto* lock = Find<QCheckBox>("check_TempeLock");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->isChecked());

    // The third flag is the lock. Ticking the box from a reply must send nothing, otherwise the
    // station's own report would come back to it as a command.
    FeedFlags(Flags{0, 0x11, true});
    EXPECT_TRUE(lock->isChecked());
    EXPECT_TRUE(console_.submitted.empty());

    // The refresh had ticked the box, so the first click unticks it and sends C830, and the second
    // ticks it and sends C831.
    Click("check_TempeLock");
    Click("check_TempeLock");
    EXPECT_EQ(console_.submitted,
              std::vector<RecordingConsole::Submitted>({{"C830", 1}, {"C831", 1}}));

    // The station stayed locked: the refresh ticks the box again.
    lock->setChecked(false);
    // setChecked emits no click, so the box now differs from the station without a command having
    // gone out.
    FeedFlags(Flags{0, 0x11, true});
    EXPECT_TRUE(lock->isChecked());
    FeedFlags(Flags{0, 0x11, false});
    EXPECT_FALSE(lock->isChecked());
    EXPECT_EQ(console_.submitted.size(), 2u);
}

TEST_F(ParameterRefresh, HotAirShortcutSetKeepsTheRecordUntilTheStationAccepts) {
    Open(StationModel::Ri7640, StationPage::TextSet);
    const std::array<int, 3> reportedTemp = Record().hotShortcutTemp;
    const std::array<int, 3> reportedAir = Record().hotShortcutAir;
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"1_Tempe", "210"}, {"1_Air", "80"},    {"2_Tempe", "310"},
        {"2_Air", "50"},    {"3_Tempe", "410"}, {"3_Air", "45"}};
    for (const auto& [stem, text] : fields) {
        Type(stem, text);
    }

    Click("button_ShortCut_Set");
    // After CB3 come the air flows 45, 50, 80 and then the temperatures 410, 310, 210, each group
    // from shortcut 3 down to 1.
    EXPECT_EQ(console_.Texts(), QStringList{"CB3455080410310210"});
    EXPECT_EQ(Record().hotShortcutTemp, reportedTemp) << "nothing is known before the reply";
    EXPECT_EQ(Record().hotShortcutAir, reportedAir);

    // The station refuses: the record stays as the station last reported it.
    std::vector<uint8_t> refused = Positive("B3", flags_, {0x03});
    // Byte 1 carries the verdict: overwriting it with N turns the positive reply built above into
    // a refusal.
    refused[1] = 'N';
    Feed(refused);
    EXPECT_EQ(Record().hotShortcutTemp, reportedTemp);
    EXPECT_EQ(Record().hotShortcutAir, reportedAir);

    // The station accepts and echoes what it stored: air 3, 2, 1, then temperatures 3, 2, 1.
    Feed(Positive("B3", flags_, Text("455080410310210")));
    EXPECT_EQ(Record().hotShortcutTemp, (std::array<int, 3>{210, 310, 410}));
    EXPECT_EQ(Record().hotShortcutAir, (std::array<int, 3>{80, 50, 45}));

    // A refused input changes nothing either.
    Type("2_Air", "100");
    // 250 is typed beside the refused air flow to show that a set is taken whole or not at all;
    // 210 must remain.
    Type("1_Tempe", "250");
    Click("button_ShortCut_Set");
    EXPECT_EQ(Record().hotShortcutTemp, (std::array<int, 3>{210, 310, 410}));
    EXPECT_EQ(Record().hotShortcutAir, (std::array<int, 3>{80, 50, 45}));

    // The next refresh, by a reply to something else, shows the stored values.
    FeedFlags(flags_);
    EXPECT_EQ(Edit("1_Tempe")->text(), "210");
    EXPECT_EQ(Edit("2_Air")->text(), "50");
}

}  // namespace
