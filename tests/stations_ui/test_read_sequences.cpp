/*
 * Drives station containers through toolbar presses, port changes and link loss, and checks which
 * commands go out and in what order. A FakeConsole stands in for the application and records
 * commands, timeouts, messages and curve invalidations, while the tests feed the replies by hand.
 * A press sends its first command at once; sequenceIndex then names the entry that the next
 * positive reply sends, and -1 means that no read is pending. Tests that need an accepted press
 * first let AnswerAll finish the running read, because a press during a read is normally refused
 * as busy.
 */
#include <gtest/gtest.h>

#include <QToolBar>

#include <ostream>

#include "containers.h"

// Names the model in test output instead of dumping its bytes.
static void PrintTo(StationModel model, std::ostream* os) {
    *os << ModelName(model);
}

namespace {

// What one toolbar button reads, with the port open and no sequence pending.
struct ReadCase {
    StationModel model;
    int button;
    QStringList sent;      // first command, then one entry per positive reply
    int pollingPage;       // page whose polling the button switches on; -1 none
    int gridsOnPress;      // curve invalidations right after the press
    int gridsAtEnd;        // further invalidations when "END" is reached
    int lastProfileAfter;  // lastProfile after the press (it starts at 0)
};

// The three soldering models share their rows, while Ri7640 has five buttons of its own. In the
// first row the press sends "C10", two replies bring "C1F" and "C1J", and a third reply reaches
// the end.
std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    for (StationModel model : {StationModel::Ro3310, StationModel::Di3420, StationModel::Da3480}) {
        cases.push_back({model, 0, {"C10", "C1F", "C1J"}, 0, 0, 0, 0});
        cases.push_back({model, 1, {"C1A", "CS1", "CS2", "C1A"}, -1, 1, 1, 0});
        cases.push_back({model, 2, {"C1B", "C1B", "C1C", "C1D", "C1F", "C1J"}, -1, 1, 1, 0});
    }
    const StationModel hot = StationModel::Ri7640;
    // The -1 in the last column differs from the 0 that the test stores beforehand, so these rows
    // prove that a hot-air press resets lastProfile, while the soldering rows prove that it is
    // left alone.
    cases.push_back({hot, 0, {"C33", "C33", "C440", "C1E", "C1J"}, 0, 1, 0, -1});
    cases.push_back({hot, 1, {"C33", "C33", "C441", "C1H"}, 1, 0, 0, -1});
    cases.push_back({hot, 2, {"C33", "C33", "C1A", "CS1", "CS2"}, -1, 1, 1, -1});
    cases.push_back({hot, 3, {"C33", "C33", "C440", "C1B", "C1E", "C1G", "C1J"}, -1, 0, 0, -1});
    cases.push_back({hot, 4, {"C33", "C33", "C441"}, -1, 0, 0, -1});
    return cases;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << std::string(ModelName(c.model)) << " button " << c.button;
}

class ToolbarRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ToolbarRead, SendsTheFirstCommandThenOneEntryPerPositiveReply) {
    const ReadCase& c = GetParam();
    FakeConsole console;
    auto container = MakeContainer(c.model, console);
    container->OnActivate();
    container->OnPortStateChanged(1);  // runs the operation page's read
    // The read started by opening must be finished here, or the press below would be refused as
    // busy.
    AnswerAll(*container);
    console.sent.clear();
    console.timeouts.clear();
    console.invalidations = 0;
    // Neither a reset to -1 nor an untouched value can be mistaken for the other when the field
    // starts at 0.
    container->State().lastProfile = 0;

    container->findChild<QToolBar*>("toolbar")->actions()[c.button]->trigger();

    // The remaining commands must wait for replies, so exactly one has gone out at this point.
    EXPECT_EQ(console.sent, QStringList{c.sent.first()});
    EXPECT_EQ(container->State().shownPage, c.button);
    EXPECT_EQ(container->State().sequenceIndex, 0);
    EXPECT_EQ(console.invalidations, c.gridsOnPress);
    EXPECT_EQ(container->State().lastProfile, c.lastProfileAfter);
    std::vector<int> polling = PollingFlags(*container);
    // Pages reported as -1 are skipped. When pollingPage is -1 no index can match it, so every
    // remaining flag has to be 0.
    for (size_t i = 0; i < polling.size(); ++i) {
        if (polling[i] != -1) {
            EXPECT_EQ(polling[i], static_cast<int>(i) == c.pollingPage ? 1 : 0) << i;
        }
    }

    AnswerAll(*container);

    EXPECT_EQ(console.sent, c.sent);
    // Each command sent adds one timeout value of 1, so a three-command read must leave {1, 1, 1}.
    EXPECT_EQ(console.timeouts, std::vector<int>(static_cast<size_t>(c.sent.size()), 1));
    EXPECT_EQ(container->State().sequenceIndex, -1);
    EXPECT_EQ(console.invalidations, c.gridsOnPress + c.gridsAtEnd);
    // The request to redraw at the end is used up by then; if it stayed set, a later read could
    // wipe the curve without having asked for it.
    EXPECT_EQ(container->State().redrawGridAtEnd, 0);
    EXPECT_TRUE(console.messages.empty());

    // With no sequence pending a further reply sends nothing and draws nothing.
    Feed(*container, Neutral());
    EXPECT_EQ(console.sent, c.sent);
    EXPECT_EQ(console.invalidations, c.gridsOnPress + c.gridsAtEnd);
}

INSTANTIATE_TEST_SUITE_P(AllButtons, ToolbarRead, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) {
                             // GoogleTest needs a unique name for each case. The model name alone
                             // would repeat, so the button number is added, as in "_button2".
                             return std::string(ModelName(info.param.model)) + "_button" +
                                    std::to_string(info.param.button);
                         });

// Only exact, opaque red counts. A blended shade at the edge of a line is ignored, so tests
// compare the result with zero and not with a fixed number.
int RedPixels(const CurveSurface& curve) {
    int count = 0;
    const QImage& image = curve.image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        }
    }
    return count;
}

// Two points with the same temperature, 250, give a flat line from time 0 to 100. The count of 2
// must match the length of both arrays.
void DrawRedLine(CurveSurface& curve) {
    const int times[] = {0, 100};
    const int temps[] = {250, 250};
    curve.DrawSeries(qRgb(255, 0, 0), times, temps, 2, 0);
}

class SolderingModel : public ::testing::TestWithParam<StationModel> {};

// Follows one read with a real CurveSurface, so the wipe is seen in the pixels and not just as a
// counted invalidation. The page is chosen while the port is closed, which makes opening the port
// start that page's read.
TEST_P(SolderingModel, OpeningOnSysSetReadsItAndWipesTheCurveAtTheEnd) {
    FakeConsole console;
    CurveSurface curve;
    curve.InitCurve(500, 480);
    ASSERT_EQ(curve.SetScale(0, 100), 0);
    console.curve = &curve;
    console.open = false;
    auto container = MakeContainer(GetParam(), console);
    container->OnActivate();
    container->OnPageSysSet();  // port still closed: only the page changes
    ASSERT_EQ(container->State().shownPage, 1);
    ASSERT_TRUE(console.sent.isEmpty());

    console.open = true;
    container->OnPortStateChanged(1);
    EXPECT_EQ(console.sent, QStringList{"C1A"});

    // Something drawn while the read runs is wiped when it ends, not before.
    DrawRedLine(curve);
    // Without this check the final count of zero would also hold if nothing had ever been drawn.
    ASSERT_GT(RedPixels(curve), 0);
    // Three replies send the three remaining commands, and the red line has to survive each of
    // them. Only the fourth reply, which finds "END", may clear it.
    for (const char* next : {"CS1", "CS2", "C1A"}) {
        Feed(*container, Neutral());
        EXPECT_EQ(console.sent.last(), next);
        EXPECT_GT(RedPixels(curve), 0) << next;
    }
    Feed(*container, Neutral());  // reply to the last "C1A": the entry is "END"
    EXPECT_EQ(console.sent, (QStringList{"C1A", "CS1", "CS2", "C1A"}));
    EXPECT_EQ(container->State().sequenceIndex, -1);
    EXPECT_EQ(RedPixels(curve), 0);
}

// Checks that a refused press changes neither the page nor the pending read, but does switch
// polling off. Polling then stays off even after the read completes, until a press is accepted.
TEST_P(SolderingModel, SecondPressDuringAReadIsBusyAndLeavesPollingOff) {
    FakeConsole console;
    auto container = MakeContainer(GetParam(), console);
    container->OnActivate();
    container->OnPortStateChanged(1);
    ASSERT_EQ(console.sent, QStringList{"C10"});
    // Polling has to be on beforehand, or the zeros expected after each refused press would prove
    // nothing.
    ASSERT_EQ(PollingPageAt(*container, 0)->pollingEnabled, 1);

    // Button 0 belongs to the page already shown and is refused like the others.
    for (int button : {0, 1, 2}) {
        container->findChild<QToolBar*>("toolbar")->actions()[button]->trigger();
        EXPECT_EQ(console.sent, QStringList{"C10"}) << button;
        ASSERT_EQ(console.messages.size(), 1u);
        EXPECT_EQ(console.messages.back(), (FakeConsole::Message{"cmd busy...", 3}));
        // Emptied on every round so that the size check above counts the message of a single
        // press.
        console.messages.clear();
        EXPECT_EQ(container->State().shownPage, 0);
        // isVisibleTo() tells whether the page would appear once the container is shown, so the
        // check does not depend on a window being on screen.
        EXPECT_TRUE(container->Page(0)->isVisibleTo(container.get()));
        const QList<QAction*> actions = container->findChild<QToolBar*>("toolbar")->actions();
        EXPECT_TRUE(actions[0]->isChecked()) << button;
        // Button 0 is the one expected to stay checked, so on its round button 1 is examined
        // instead.
        EXPECT_FALSE(actions[button == 0 ? 1 : button]->isChecked()) << button;
        EXPECT_EQ(PollingPageAt(*container, 0)->pollingEnabled, 0) << button;
    }

    // The pending read goes on where it was.
    Feed(*container, Neutral());
    EXPECT_EQ(console.sent, (QStringList{"C10", "C1F"}));
    AnswerAll(*container);
    EXPECT_EQ(PollingPageAt(*container, 0)->pollingEnabled, 0);

    container->OnPageText();  // nothing pending now
    EXPECT_EQ(console.sent.last(), "C10");
    EXPECT_EQ(PollingPageAt(*container, 0)->pollingEnabled, 1);
}

INSTANTIATE_TEST_SUITE_P(Models, SolderingModel,
                         ::testing::Values(StationModel::Ro3310, StationModel::Di3420,
                                           StationModel::Da3480),
                         [](const auto& info) { return std::string(ModelName(info.param)); });

// With freshConnection set, a press is accepted although a read is pending. It replaces the old
// sequence and uses up the flag, so the exception holds for one press.
TEST(FreshConnection, LetsAButtonStartANewReadOverAPendingOne) {
    FakeConsole console;
    CDi3420_Dlg container(console);
    container.OnActivate();
    container.OnPortStateChanged(1);
    ASSERT_EQ(container.State().freshConnection, 0);  // the rerun read took it
    ASSERT_EQ(container.State().sequenceIndex, 0);

    // Set by hand, because the read started by opening the port has already cleared the flag.
    container.State().freshConnection = 1;
    container.OnPageTextSet();

    // "C10" was never answered, yet "C1B" follows it at once and no busy message appears.
    EXPECT_EQ(console.sent, (QStringList{"C10", "C1B"}));
    EXPECT_TRUE(console.messages.empty());
    EXPECT_EQ(container.State().shownPage, 2);
    EXPECT_EQ(container.State().freshConnection, 0);
    AnswerAll(container);
    EXPECT_EQ(console.sent, (QStringList{"C10", "C1B", "C1B", "C1C", "C1D", "C1F", "C1J"}));
}

// Opening with no page shown leaves freshConnection at 1, since no read was there to take it.
// Closing touches portOpen but not the pending sequence.
TEST(PortState, ClosingOnlyClearsTheFlagAndOpeningWithNoPageSendsNothing) {
    FakeConsole console;
    CDa3480_Dlg container(console);
    EXPECT_EQ(container.OnPortStateChanged(1), 0);  // never activated: no page shown
    EXPECT_TRUE(console.sent.isEmpty());
    EXPECT_EQ(container.State().portOpen, 1);
    EXPECT_EQ(container.State().freshConnection, 1);

    container.OnActivate();
    container.OnPageText();
    Feed(container, Neutral());
    // One reply has sent "C1F", so the index now names the entry after it. The close below must
    // leave it at 1.
    ASSERT_EQ(container.State().sequenceIndex, 1);
    EXPECT_EQ(container.OnPortStateChanged(0), 0);
    EXPECT_EQ(container.State().portOpen, 0);
    EXPECT_EQ(container.State().sequenceIndex, 1);
    EXPECT_EQ(console.sent, (QStringList{"C10", "C1F"}));
}

// Losing the link and closing the port both keep the index, but reopening does not resume from it.
// The read begins again at "C10", although "C1J" would have been next.
TEST(LinkLost, StopsPollingKeepsTheReadAndAReopenRestartsIt) {
    FakeConsole console;
    CDa3480_Dlg container(console);
    container.OnActivate();
    container.OnPortStateChanged(1);
    Feed(container, Neutral());
    ASSERT_EQ(console.sent, (QStringList{"C10", "C1F"}));

    container.OnLinkLost();
    EXPECT_EQ(PollingPageAt(container, 0)->pollingEnabled, 0);
    EXPECT_EQ(container.State().sequenceIndex, 1);
    container.OnPortStateChanged(0);
    EXPECT_EQ(container.State().sequenceIndex, 1);

    console.sent.clear();
    container.OnPortStateChanged(1);
    EXPECT_EQ(console.sent, QStringList{"C10"});
    EXPECT_EQ(PollingPageAt(container, 0)->pollingEnabled, 1);
    AnswerAll(container);
    EXPECT_EQ(console.sent, (QStringList{"C10", "C1F", "C1J"}));
}

// On Ri7640 a refused press does not always leave polling off. The two handlers for pages that
// poll, text and profile, switch on the polling of the page still shown; the other three leave it
// off.
TEST(HotAir, BusyTextAndProfilePressesLetTheShownPagePollAgain) {
    FakeConsole console;
    CRi7640_Dlg container(console);
    container.OnActivate();
    container.OnPortStateChanged(1);  // operation page read pending
    ASSERT_EQ(PollingFlags(container), (std::vector<int>{1, 0, -1, -1, -1}));

    struct Press {
        void (CRi7640_Dlg::*handler)();
        std::vector<int> polling;
    };
    // The expected states alternate between off and on, starting from on. Each press therefore has
    // to change the flags itself and cannot pass on what the previous one left behind.
    const Press presses[] = {
        {&CRi7640_Dlg::OnPageSysSet, {0, 0, -1, -1, -1}},
        {&CRi7640_Dlg::OnPageProfile, {1, 0, -1, -1, -1}},
        {&CRi7640_Dlg::OnPageTextSet, {0, 0, -1, -1, -1}},
        {&CRi7640_Dlg::OnPageText, {1, 0, -1, -1, -1}},
        {&CRi7640_Dlg::OnPageProfileSet, {0, 0, -1, -1, -1}},
    };
    for (const Press& press : presses) {
        (container.*press.handler)();
        EXPECT_EQ(PollingFlags(container), press.polling);
        EXPECT_EQ(console.messages.back(), (FakeConsole::Message{"cmd busy...", 3}));
        EXPECT_EQ(container.State().shownPage, 0);
    }
    // Five refused presses have added nothing to the first command.
    EXPECT_EQ(console.sent, QStringList{"C33"});

    // On the runner page the runner's polling comes back instead.
    AnswerAll(container);
    // This press is accepted because the read has ended, and it starts a new one. That pending
    // read is what makes the text press below busy.
    container.OnPageProfile();
    ASSERT_EQ(container.State().shownPage, 1);
    container.OnPageText();
    EXPECT_EQ(PollingFlags(container), (std::vector<int>{0, 1, -1, -1, -1}));
    EXPECT_EQ(container.State().shownPage, 1);

    container.OnDeactivate();
    EXPECT_EQ(PollingFlags(container), (std::vector<int>{0, 0, -1, -1, -1}));
}

// The curve starts with 300, so a time span of 100 can only come from the rescale. No reply is
// fed, which shows that the rescale happens when the read starts, using the unit already in the
// record.
TEST(HotAir, TextRescalesTheCurveToTheStationUnit) {
    FakeConsole console;
    CurveSurface curve;
    curve.InitCurve(500, 480);
    ASSERT_EQ(curve.SetScale(0, 300), 0);
    console.curve = &curve;
    CRi7640_Dlg container(console);
    container.OnActivate();
    // Must be set before the port opens, because opening starts the read that takes the unit from
    // the record.
    container.State().record.unit = 1;

    container.OnPortStateChanged(1);

    EXPECT_EQ(curve.timeSpan(), 100);
    EXPECT_EQ(curve.tempMax(), 1000);
    EXPECT_EQ(curve.unitText(), " F");
    EXPECT_EQ(console.invalidations, 1);
    EXPECT_TRUE(console.messages.empty());
}

// Both reads are completed first, so the reopen starts from an idle container with the profile
// page shown.
TEST(HotAir, ReopenOnTheProfilePageForgetsTheProfileAndRereadsIt) {
    FakeConsole console;
    CRi7640_Dlg container(console);
    container.OnActivate();
    container.OnPortStateChanged(1);
    AnswerAll(container);
    container.OnPageProfile();
    AnswerAll(container);
    // Any value other than -1 would do here; the reopen has to replace it.
    container.State().lastProfile = 7;
    console.sent.clear();

    container.OnLinkLost();
    EXPECT_EQ(PollingFlags(container), (std::vector<int>{0, 0, -1, -1, -1}));
    container.OnPortStateChanged(0);
    container.OnPortStateChanged(1);

    EXPECT_EQ(container.State().lastProfile, -1);
    EXPECT_EQ(console.sent, QStringList{"C33"});
    EXPECT_EQ(PollingFlags(container), (std::vector<int>{0, 1, -1, -1, -1}));
    AnswerAll(container);
    EXPECT_EQ(console.sent, (QStringList{"C33", "C33", "C441", "C1H"}));
}

// Calls AdvanceSequence directly on a sequence longer than the ten entries it may send.
TEST(AdvanceSequence, WalksTenEntriesAtMostOnEveryModelAndComparesEndExactly) {
    for (StationModel model : {StationModel::Ri7640, StationModel::Da3480}) {
        FakeConsole console;
        auto container = MakeContainer(model, console);
        StationState& state = container->State();
        for (int i = 0; i < 12; ++i) {
            // Distinct texts, "C10" to "C111", show which entry was sent at each position.
            state.commandSequence[static_cast<size_t>(i)] = QString("C1%1").arg(i);
        }
        // The lower-case "end" must go out like any command, since only the exact "END" stops the
        // walk.
        state.commandSequence[3] = "end";
        // Placed beyond the tenth entry, so the limit has to stop the walk and not the marker.
        state.commandSequence[12] = "END";
        state.sequenceIndex = 0;

        // Twelve calls are two more than can send. Entries 0 to 9 go out, which makes "C19" the
        // last, and the extra calls must send nothing.
        for (int i = 0; i < 12; ++i) {
            container->AdvanceSequence();
        }

        EXPECT_EQ(console.sent.size(), 10) << std::string(ModelName(model));
        EXPECT_EQ(console.sent[3], "end");
        EXPECT_EQ(console.sent.last(), "C19");
        EXPECT_EQ(state.sequenceIndex, -1);
    }
}

}  // namespace
