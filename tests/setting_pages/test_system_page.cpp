// The "sys set" pages: clicks send at once, refreshes only show the record.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "settings_fixture.h"

namespace {

using Submitted = std::vector<RecordingConsole::Submitted>;

// Runs each TEST_P once per station model, with the page opened and its first read done before the
// body starts.
class SystemPage : public SettingsPageTest, public ::testing::WithParamInterface<StationModel> {
  protected:
    void SetUp() override { Open(GetParam(), StationPage::SysSet); }

    QRadioButton* Radio(const char* caption) {
        return Find<QRadioButton>(QStringLiteral("radio_") + caption);
    }
    QCheckBox* KeypadTone() { return Find<QCheckBox>("check_Keypad_Tone"); }
};

TEST_P(SystemPage, RefreshShowsLanguageUnitToneAndIdentityWithoutSending) {
    // The read left Chinese, Celsius and the tone on.
    EXPECT_TRUE(Radio("CN")->isChecked());
    EXPECT_FALSE(Radio("EN")->isChecked());
    EXPECT_TRUE(Radio("C")->isChecked());
    EXPECT_FALSE(Radio("F")->isChecked());
    EXPECT_TRUE(KeypadTone()->isChecked());

    // Unit 1 is Fahrenheit, and the last flag is true when the tone is off, the reverse of the
    // box.
    Flags flags{1, 0x11, false, true};
    Feed(Positive("1A", flags, {1}));
    // The length 13 is given because a plain literal would end at the zero byte: 5 characters of
    // version, the zero and 7 of garbage, of which the label must show the first 5.
    Feed(Positive("S1", flags, Text(std::string_view("V1.02\0garbage", 13))));
    Feed(Positive("S2", flags, Text("SN123456789012XY")));

    EXPECT_FALSE(Radio("CN")->isChecked());
    EXPECT_TRUE(Radio("EN")->isChecked());
    EXPECT_FALSE(Radio("C")->isChecked());
    EXPECT_TRUE(Radio("F")->isChecked());
    EXPECT_FALSE(KeypadTone()->isChecked());
    auto* serial = Find<QLabel>("value_SN");
    auto* version = Find<QLabel>("value_VN");
    EXPECT_EQ(serial->text(), "SN123456789012");  // 14 characters at most
    EXPECT_EQ(serial->accessibleName(), "SN123456789012");
    EXPECT_EQ(serial->accessibleDescription(), "SN");
    EXPECT_EQ(version->text(), "V1.02");
    EXPECT_EQ(version->accessibleDescription(), "VN");
    EXPECT_TRUE(console_.submitted.empty());
}

TEST_P(SystemPage, LanguageAndUnitSendWheneverTheClickLeavesTheButtonTicked) {
    Click("radio_F");
    Click("radio_EN");
    Click("radio_EN");  // already ticked: sent again
    Click("radio_C");
    Click("radio_CN");

    // A radio button stays ticked when clicked again, so the second click on English sends C431
    // once more; a handler bound to a change of state would miss it.
    EXPECT_EQ(console_.submitted,
              Submitted({{"C411", 1}, {"C431", 1}, {"C431", 1}, {"C410", 1}, {"C430", 1}}));
}

TEST_P(SystemPage, KeypadToneSendsTheStateTheClickLeaves) {
    Click("check_Keypad_Tone");  // was ticked: tone off
    EXPECT_FALSE(KeypadTone()->isChecked());
    Click("check_Keypad_Tone");

    // The digit is inverted: C421 turns the tone off and C420 turns it on.
    EXPECT_EQ(console_.submitted, Submitted({{"C421", 1}, {"C420", 1}}));

    // A station that reports its tone off clears the box at the next refresh.
    FeedFlags(Flags{0, 0x11, false, true});
    EXPECT_FALSE(KeypadTone()->isChecked());
}

TEST_P(SystemPage, FahrenheitTakesEffectOnceAReplyReportsIt) {
    Click("radio_F");
    EXPECT_EQ(console_.Texts(), QStringList{"C411"});

    // The station answers in its new unit, and keeps reporting it.
    flags_ = Flags{1};
    Feed(Positive("41", flags_));
    EXPECT_TRUE(Radio("F")->isChecked());
    EXPECT_EQ(console_.tempUnit, 1);

    // The parameter page now takes Fahrenheit offsets.
    PressToolbar(StationPage::TextSet);
    // Opening the page starts its read; it is answered and the log cleared so that the offset is
    // the one command left to count.
    AnswerSequence();
    console_.Clear();
    const QString channel = GetParam() == StationModel::Da3480 ? "Channel1_" : "";
    // -90 is below the Celsius limit of -50 but fits Fahrenheit, where a difference of 50 degrees
    // is 50 * 9 / 5 = 90; accepting it shows that the page uses the new unit.
    Type(channel + "TempeOffset", "-90");
    Click("button_" + channel + "TempeOffset_Set");
    EXPECT_TRUE(console_.prompts.shown.empty());
    ASSERT_EQ(console_.submitted.size(), 1u);
    // The command in front differs by model, such as C61 and C63, so only the end is compared.
    EXPECT_TRUE(console_.submitted[0].text.endsWith("-90"));
}

TEST_P(SystemPage, FactoryDefaultCancelledSendsNothing) {
    console_.prompts.answer = IPrompts::Answer::Cancel;

    Click("button_Fact_Default");

    EXPECT_EQ(console_.prompts.shown,
              std::vector<RecordingPrompts::Shown>({{"reset factory?", "warning", true}}));
    EXPECT_TRUE(console_.submitted.empty());
    // A cancelled question must not leave a sequence started.
    EXPECT_EQ(container_->State().sequenceIndex, -1);
}

TEST_P(SystemPage, FactoryDefaultResetsThenReadsTheLanguage) {
    console_.prompts.answer = IPrompts::Answer::Ok;

    Click("button_Fact_Default");
    // Only the reset is out so far: the language read waits until the reset has been answered.
    EXPECT_EQ(console_.submitted, Submitted({{"C00", 5}}));

    Feed(Positive("00", flags_));
    EXPECT_EQ(console_.submitted, Submitted({{"C00", 5}, {"C1A", 1}}));
    EXPECT_EQ(console_.notices,
              std::vector<RecordingConsole::Notice>({{"reset factory success ", 5}}));

    // The reset settings arrive with the language reply and end the sequence.
    Feed(Positive("1A", Flags{0, 0x11, false, false}, {1}));
    EXPECT_TRUE(Radio("EN")->isChecked());
    EXPECT_EQ(container_->State().sequenceIndex, -1);
    EXPECT_EQ(console_.submitted.size(), 2u);
}

TEST_P(SystemPage, FactoryDefaultReplacesAPendingRead) {
    PressToolbar(StationPage::SysSet);  // the page's read starts again
    // The read must still be pending here, or the test would not show a replacement.
    ASSERT_NE(container_->State().sequenceIndex, -1);
    console_.Clear();
    console_.prompts.answer = IPrompts::Answer::Ok;

    Click("button_Fact_Default");
    Feed(Positive("00", flags_));
    Feed(Positive("1A", flags_, {0}));

    // Steps of the dropped read would appear in this list between or after the two commands.
    EXPECT_EQ(console_.submitted, Submitted({{"C00", 5}, {"C1A", 1}}));
    EXPECT_EQ(container_->State().sequenceIndex, -1);
    EXPECT_EQ(console_.notices.size(), 1u);
}

// Names each instance after its model in place of an index, which the test output then shows.
INSTANTIATE_TEST_SUITE_P(Models, SystemPage,
                         ::testing::Values(StationModel::Ro3310, StationModel::Di3420,
                                           StationModel::Da3480, StationModel::Ri7640),
                         [](const auto& info) { return std::string(ModelName(info.param)); });

// Not a SystemPage test, because it opens several models in turn and that fixture opens just one
// before the body.
TEST_F(SettingsPageTest, SaveFlashSendsCF1OnTheHotAirSystemPageOnly) {
    Open(StationModel::Ri7640, StationPage::SysSet);
    Click("button_SaveFlash");
    EXPECT_EQ(console_.submitted, Submitted({{"CF1", 1}}));

    for (StationModel model : {StationModel::Ro3310, StationModel::Di3420, StationModel::Da3480}) {
        Open(model, StationPage::SysSet);
        EXPECT_EQ(Shown()->findChild<QWidget*>("button_SaveFlash"), nullptr) << ModelName(model);
    }
}

}  // namespace
