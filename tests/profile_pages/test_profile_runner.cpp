// The profile runner page through its container, against the recording console.
#include <QPushButton>
#include <QTimer>

#include <ostream>

#include "7640/ri7640_graphic_dlg.h"
#include "profile_fixture.h"

namespace {

const QString kList = QStringLiteral("list_Profile");
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);

// Compares whole pixel values, so a blended shade of the colour is not counted.
int CountOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Fixture with the runner page shown. Reply frames go in through Feed, commands come out in
// console_.sent, and Record() and State() show what the container made of them.
class ProfileRunner : public ProfilePageTest {
  protected:
    void SetUp() override { Show(StationPage::Profile); }

    // Gives access to the page's own members, such as pollingEnabled and OnTimer. The cast is
    // dereferenced at once, so page 1 must be a CRi7640_GraphicDlg.
    CRi7640_GraphicDlg& Runner() const {
        return *qobject_cast<CRi7640_GraphicDlg*>(container_->Page(1));
    }
    void Click(const char* name) {
        auto* b = Find<QPushButton>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    // Acknowledges the pending steps one by one, keeping what each reply sent.
    QStringList SentWhileAnswering() {
        // console_.sent is not cleared first, so the result begins with what the click itself
        // sent. After Stop it holds the first C33 and then the second, sent on the reply.
        AnswerSequence();
        return console_.sent;
    }
    std::vector<int> Trace() const {
        // Only the first runSampleCount entries form the trace. Older values may lie behind them,
        // and the count goes back to 0 after the 900th point, which makes the result empty.
        const StationRecord& r = Record();
        return {r.runTimes.begin(), r.runTimes.begin() + r.runSampleCount};
    }
};

TEST_F(ProfileRunner, HasEveryControlWithItsText) {
    const struct {
        int id;
        const char* name;
        const char* text;
    } controls[] = {
        {1109, "list_Profile", "1"},   {1110, "button_Run", "Run"},
        {1163, "button_Stop", "Stop"}, {1027, "value_Profile_NO", ""},
        {1108, "value_TotalTime", ""}, {1029, "value_Tempe", ""},
        {1031, "value_Air", ""},
    };
    // A second container on its own console, so the texts are checked as created, before any page
    // switch or reply could change them.
    ProfileConsole fresh;
    const auto created = MakeContainer(StationModel::Ri7640, fresh);
    CStationPage* page = created->Page(1);
    ASSERT_NE(page, nullptr);
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* w = nullptr;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            // A child without the property gives 0, an id that no entry of the table uses.
            if (child->property("controlId").toInt() == c.id) {
                w = child;
            }
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), c.name);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), c.text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), c.text);
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(list->currentText(), c.text);
            // One entry for each profile number from 1 to 25, so position n stands for profile n +
            // 1.
            ASSERT_EQ(list->count(), 25);
            EXPECT_EQ(list->itemText(24), "25");
        }
    }
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>()) {
        labels << l->text();
    }
    for (const char* text : {"Profile NO. ", "TotalTime:", "Tempe:", "Air:"}) {
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    }
    const auto& timer = qobject_cast<CRi7640_GraphicDlg*>(page)->PollTimer();
    // The timer already runs on a page that has not been shown; whether a tick sends anything is
    // decided in OnTimer.
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
}

// Timer 1 asks for the run status only while the page polls, the port is open and no
// sequence is pending; the address range and the file sender do not stop it.
struct PollCase {
    const char* name;
    int pollingEnabled;
    int portOpen;
    // -1 while no sequence is pending.
    int sequenceIndex;
    uint8_t endAddress;
    bool fileSending;
    bool asks;
};

void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

class RunnerPolling : public ProfileRunner, public ::testing::WithParamInterface<PollCase> {};

TEST_P(RunnerPolling, AsksForTheRunStatus) {
    const PollCase& c = GetParam();
    Runner().pollingEnabled = c.pollingEnabled;
    State().portOpen = c.portOpen;
    State().sequenceIndex = c.sequenceIndex;
    console_.endAddress = c.endAddress;
    console_.fileSending = c.fileSending;
    // The tick is called directly, so the case does not wait for the one-second timer.
    Runner().OnTimer();
    EXPECT_EQ(console_.sent, c.asks ? QStringList{"C1H"} : QStringList{});
    if (c.asks) {
        EXPECT_EQ(console_.timeouts, std::vector<int>{1});
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, RunnerPolling,
                         ::testing::Values(PollCase{"Polling", 1, 1, -1, 0, false, true},
                                           PollCase{"NotPolling", 0, 1, -1, 0, false, false},
                                           PollCase{"PortClosed", 1, 0, -1, 0, false, false},
                                           PollCase{"SequencePending", 1, 1, 0, 0, false, false},
                                           PollCase{"AddressRange", 1, 1, -1, 5, false, true},
                                           PollCase{"FileSending", 1, 1, -1, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileRunner, ThePageSwitchTurnsPollingOnAndAnotherPageOff) {
    Press(StationPage::Text);
    // Acknowledges whatever the switch to the Text page has sent, so that nothing is pending when
    // the runner page is chosen again.
    AnswerSequence();
    EXPECT_EQ(Runner().pollingEnabled, 0);
    Press(StationPage::Profile);
    EXPECT_EQ(Runner().pollingEnabled, 1);
}

TEST_F(ProfileRunner, ChoosingProfile12SendsCD1CD2CD1) {
    // Starts from profile 3 so that the change to 12 is visible in both fields.
    Record().profileNumber = 3;
    State().lastProfile = 3;
    Choose(kList, 11);
    EXPECT_EQ(console_.sent, QStringList{"CD112"});
    // The number changes with the choice itself, before the station has answered the first
    // command.
    EXPECT_EQ(Record().profileNumber, 12);
    EXPECT_EQ(State().lastProfile, 12);
    EXPECT_EQ(SentWhileAnswering(), (QStringList{"CD112", "CD212", "CD112"}));
    // The last acknowledgement must end the sequence, because the poll timer stays silent while
    // one is pending.
    EXPECT_EQ(State().sequenceIndex, -1);
}

// The station refuses one step of the list's choice of profile 12: CD112, CD212, CD112.
class RunnerChoiceRefused : public ProfileRunner, public ::testing::WithParamInterface<int> {};

// The parameter is the index of the refused step. With 1, one acknowledgement lets CD212 follow
// CD112, then the refusal arrives, and the log must hold just these two commands.
TEST_P(RunnerChoiceRefused, EndsTheSequenceAndTheStatusLeadsTheListBack) {
    const int refused = GetParam();
    const QStringList steps{"CD112", "CD212", "CD112"};
    // Makes 3 the profile known to the page before the list is moved to 12.
    Feed(ProfileReply(3, {{60, 150, 50}}));
    Runner().pollingEnabled = 1;
    Choose(kList, 11);
    for (int i = 0; i < refused; ++i) {
        Feed(Positive("99"));
    }
    // The refusal names the command by the two characters after the C: D1 for CD112, D2 for CD212.
    const QString code = steps[refused].mid(1, 2);
    Feed({0x01, 'N', static_cast<uint8_t>(code[0].toLatin1()),
          static_cast<uint8_t>(code[1].toLatin1()), '0', '3'});

    EXPECT_EQ(console_.sent, steps.mid(0, refused + 1));
    EXPECT_EQ(State().sequenceIndex, -1);
    EXPECT_EQ(console_.notices,
              (std::vector<ProfileConsole::Notice>{{"command can't execute", 5}}));

    // Polling goes on; the station still runs profile 3, so its status reads it again and
    // its reply brings the list back to it.
    console_.Clear();
    Runner().OnTimer();
    EXPECT_EQ(console_.sent, QStringList{"C1H"});
    // The status names profile 3 while the refused choice was 12. The mismatch triggers the read
    // CD203, and only its reply moves the list, to position 2.
    Feed(RunStatus(3, 100, 50, 0));
    EXPECT_EQ(console_.sent, (QStringList{"C1H", "CD203"}));
    Feed(ProfileReply(3, {{60, 150, 50}}));
    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), 2);
    EXPECT_EQ(TextOf("value_Profile_NO"), "3");
}

INSTANTIATE_TEST_SUITE_P(Steps, RunnerChoiceRefused, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

TEST_F(ProfileRunner, RunWithProfile7SendsC23C23CD207) {
    // Moves the list without the activated signal, so nothing is sent before the click and Run has
    // to take the number from the list: position 6 is profile 7.
    Find<QComboBox>(kList)->setCurrentIndex(6);
    Click("button_Run");
    EXPECT_EQ(console_.sent, QStringList{"C23"});
    EXPECT_EQ(SentWhileAnswering(), (QStringList{"C23", "C23", "CD207"}));
    EXPECT_EQ(State().sequenceIndex, -1);
}

TEST_F(ProfileRunner, RunWhileTheHotAirWorksOnlyWarns) {
    // An acknowledgement that carries the hot-air state. The console is cleared afterwards, so the
    // checks see only what the click causes.
    Feed(Positive("99", {}, kHotAirOn));
    console_.Clear();
    Click("button_Run");
    EXPECT_TRUE(console_.sent.isEmpty());
    EXPECT_EQ(console_.notices,
              (std::vector<ProfileConsole::Notice>{{"running... make sure is closed", 2}}));
}

TEST_F(ProfileRunner, StopSendsC33Twice) {
    Click("button_Stop");
    EXPECT_EQ(SentWhileAnswering(), (QStringList{"C33", "C33"}));
}

TEST_F(ProfileRunner, WithThePortClosedTheButtonsAndTheListSendNothing) {
    container_->OnPortStateChanged(0);
    Choose(kList, 4);
    Click("button_Run");
    Click("button_Stop");
    EXPECT_TRUE(console_.sent.isEmpty());
    // A sequence started with the port closed would get no reply and would hold up polling after
    // the port opens, so none may be left pending.
    EXPECT_EQ(State().sequenceIndex, -1);
}

TEST_F(ProfileRunner, RunAndStopRepliesShowTheirNotices) {
    Record().runTimes[0] = 5;
    Record().runSampleCount = 1;
    Feed(Positive("23"));
    Feed(Positive("33"));
    EXPECT_EQ(console_.notices,
              (std::vector<ProfileConsole::Notice>{{"run ...", 5}, {"stop ...", 5}}));
    // The reply to C23 or C33 zeroes the first time but keeps the sample count; the count is reset
    // when a profile is read, as the next test shows.
    EXPECT_EQ(Record().runTimes[0], 0);
    EXPECT_EQ(Record().runSampleCount, 1);
}

TEST_F(ProfileRunner, AStatusOfAnotherProfileReadsItAndItsReplyRestartsTheTrace) {
    // Makes profile 2 the known one, so the status after it adds a point instead of asking for a
    // read.
    Feed(ProfileReply(2, {{60, 150, 50}}));
    Feed(RunStatus(2, 120, 50, 1));
    ASSERT_EQ(Trace(), std::vector<int>{1});
    console_.Clear();

    // The profile number differs from the known one, so CD204 goes out; the trace is emptied when
    // its reply arrives.
    Feed(RunStatus(4, 130, 50, 2));
    EXPECT_EQ(console_.sent, QStringList{"CD204"});
    Feed(ProfileReply(4, {{100, 200, 50}, {200, 300, 60}}));
    EXPECT_EQ(State().lastProfile, 4);
    EXPECT_EQ(Record().runSampleCount, 0);
    EXPECT_EQ(console_.curve.timeSpan(), 300);
    // On the scale of the 300 s axis, x = 50 is 0 s and y = 350 is temperature 100, where the red
    // line begins.
    EXPECT_EQ(console_.curve.image().pixel(50, 350), kRed);
    EXPECT_EQ(CountOf(console_.curve.image(), kGreen), 0);
    EXPECT_EQ(TextOf("value_TotalTime"), "300");
}

TEST_F(ProfileRunner, AStatusQueuesTheReadBehindAPendingSequence) {
    Feed(ProfileReply(2, {{60, 150, 50}}));
    Click("button_Stop");  // C33 pending
    // The read must not cut into the Stop sequence: the second C33 still goes out first and CD204
    // follows it.
    Feed(RunStatus(4, 130, 50, 2));
    EXPECT_EQ(SentWhileAnswering(), (QStringList{"C33", "C33", "CD204"}));
}

// Elapsed times of successive run statuses and the trace they leave.
struct TraceCase {
    const char* name;
    std::vector<int> times;
    std::vector<int> kept;
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

class RunnerTrace : public ProfileRunner, public ::testing::WithParamInterface<TraceCase> {};

// A status is kept if its time is 1 to 3, or if it lies 0 to 5 s after the last accepted time,
// which starts at 0. A time of 0 resets that reference and is not stored. A dropped status leaves
// the reference alone: after 6, the 15 is dropped and 8 is still kept.
TEST_P(RunnerTrace, KeepsPointsWithinFiveSecondsOfTheLastOne) {
    const TraceCase& c = GetParam();
    Feed(ProfileReply(2, {{100, 200, 50}}));
    for (int t : c.times) {
        // The temperature is derived from the time, so the check below also proves that both
        // arrays are filled at the same position.
        Feed(RunStatus(2, 100 + t, 50, t));
    }
    EXPECT_EQ(Trace(), c.kept);
    for (size_t i = 0; i < c.kept.size(); ++i) {
        EXPECT_EQ(Record().runTemps[i], 100 + c.kept[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RunnerTrace,
    ::testing::Values(TraceCase{"SkipsAJumpAhead", {0, 2, 4, 6, 15, 8}, {2, 4, 6, 8}},
                      TraceCase{"DropsSevenSecondsOn", {0, 1, 2, 9}, {1, 2}},
                      TraceCase{"DropsAStepBack", {1, 5, 4, 6}, {1, 5, 6}},
                      TraceCase{"OneToThreeAlwaysKept", {10, 3, 12, 2}, {3, 2}},
                      TraceCase{"ZeroRestartsTheAcceptance", {2, 6, 0, 4}, {2, 6, 4}},
                      TraceCase{"FirstPointWithinFive", {4, 9}, {4, 9}},
                      TraceCase{"LateStartIsDropped", {6, 8}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileRunner, The901stPointIsStoredAtPositionZero) {
    Feed(ProfileReply(2, {{900, 200, 50}}));
    // One-second steps keep every status within the five-second rule, so all 900 places are
    // filled.
    for (int t = 1; t <= 900; ++t) {
        Feed(RunStatus(2, 150, 50, t));
    }
    // After the last place the count wraps to 0 instead of growing to 900.
    EXPECT_EQ(Record().runSampleCount, 0);
    EXPECT_EQ(Record().runTimes[899], 900);
    Feed(RunStatus(2, 250, 50, 901));
    EXPECT_EQ(Record().runSampleCount, 1);
    EXPECT_EQ(Record().runTimes[0], 901);
    EXPECT_EQ(Record().runTemps[0], 250);
    EXPECT_EQ(Record().runTimes[1], 2);  // the older points stay behind it
    Feed(RunStatus(2, 250, 50, 902));
    // The second point after the wrap overwrites the old value 2, so old points disappear one by
    // one.
    EXPECT_EQ(Record().runTimes[1], 902);
}

TEST_F(ProfileRunner, TheTraceIsGreenOverTheRedProfile) {
    Feed(ProfileReply(2, {{100, 200, 50}, {200, 300, 60}}));
    const int red = CountOf(console_.curve.image(), kRed);
    ASSERT_GT(red, 0);
    // Steps of at most 4 s, so none of these is dropped as a jump; the 0 only sets the starting
    // reference.
    for (int t : {0, 1, 4, 8, 12, 16}) {
        Feed(RunStatus(2, 100 + 5 * t, 50, t));
    }
    const QImage& image = console_.curve.image();
    // (4 s, 120) -> (55, 334); (16 s, 180) -> (71, 286): on the trace, away from the profile.
    EXPECT_EQ(image.pixel(55, 334), kGreen);
    EXPECT_EQ(image.pixel(71, 286), kGreen);
    // The profile was not wiped: where the trace does not cross it, it stays red.
    EXPECT_EQ(image.pixel(450, 190), kRed);
    // The trace may cover a few red pixels near the start, fewer than 20.
    EXPECT_GT(CountOf(image, kRed), red - 20);
    EXPECT_EQ(console_.curve.timeSpan(), 300);
}

// The display follows the station; the list only while profileChanged is set.
struct DisplayCase {
    const char* name;
    int profileNumber;
    int profileChanged;
    int selectedAfter;  // list position; -1 no entry
    int changedAfter;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class RunnerDisplay : public ProfileRunner, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(RunnerDisplay, ShowsTheStationsValues) {
    const DisplayCase& c = GetParam();
    // Position 1 is a value that neither a followed change nor an empty selection would give, so
    // an untouched list can be recognised.
    Find<QComboBox>(kList)->setCurrentIndex(1);
    Record().profileNumber = c.profileNumber;
    Record().profileChanged = c.profileChanged;
    Record().runTemperature = 245;
    Record().runAir = 60;
    Record().profileTotalTime = 210;
    Runner().UpdateFromStation();
    EXPECT_EQ(TextOf("value_Profile_NO"), QString::number(c.profileNumber));
    EXPECT_EQ(TextOf("value_Tempe"), "245");
    EXPECT_EQ(TextOf("value_Air"), "60%");
    EXPECT_EQ(TextOf("value_TotalTime"), "210");
    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), c.selectedAfter);
    EXPECT_EQ(Record().profileChanged, c.changedAfter);
    // Moving the list from the station's data must not start the command sequence that a user's
    // choice starts.
    EXPECT_TRUE(console_.sent.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Records, RunnerDisplay,
                         ::testing::Values(DisplayCase{"Changed", 9, 1, 8, 0},
                                           DisplayCase{"Unchanged", 9, 0, 1, 0},
                                           DisplayCase{"NoProfile", 0, 1, 1, 1},
                                           // The list holds no entry 30: none stays selected.
                                           DisplayCase{"BeyondTheList", 30, 1, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileRunner, AProfileBeyondTheListLeavesNoEntrySoRunSwitchesNothingOn) {
    // Selects an entry first, so that the -1 below is the result of the reply.
    Find<QComboBox>(kList)->setCurrentIndex(4);
    Feed(ProfileReply(30, {{60, 150, 50}}));
    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), -1);
    EXPECT_EQ(TextOf("value_Profile_NO"), "30");
    console_.Clear();

    // Run without a chosen profile would switch the hot air on for a profile the page cannot
    // show: nothing is sent, the user is told.
    Click("button_Run");
    EXPECT_TRUE(SentWhileAnswering().isEmpty());
    EXPECT_EQ(State().sequenceIndex, -1);
    EXPECT_EQ(console_.notices, (std::vector<ProfileConsole::Notice>{{"no profile selected", 2}}));
}

}  // namespace
