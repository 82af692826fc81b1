/*
 * Pins down which commands go out, and in which order, for each toolbar button and for the other
 * senders. PageAt turns a model and button into a page, and ToolbarPlanFor turns that page into a
 * first command with its timeout, a list of follow-ups and some extra flags. Both give an empty
 * optional for what the model does not have. LoadSequence then puts a list of commands into the
 * station state, closed by an END entry.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "command_sequences.h"
#include "model_name.h"

namespace {

// The follow-ups are compared whole and in order. A first command that appears in them again is
// expected, not a slip in the row.
struct ToolbarCase {
    StationModel model;
    int button;
    const char* first;
    QStringList followUps;
};

void PrintTo(const ToolbarCase& c, std::ostream* os) {
    *os << ModelName(c.model) << "_button" << c.button;
}

class ToolbarSequences : public ::testing::TestWithParam<ToolbarCase> {};

TEST_P(ToolbarSequences, FirstCommandAndFollowUps) {
    const ToolbarCase& c = GetParam();
    const auto page = PageAt(c.model, c.button);
    // Has to stop the test here, since an empty optional is dereferenced on the next line.
    ASSERT_TRUE(page.has_value());
    const auto plan = ToolbarPlanFor(c.model, *page);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->sequence.first, QString::fromLatin1(c.first));
    EXPECT_EQ(plan->sequence.firstTimeout, 1);
    EXPECT_EQ(plan->sequence.followUps, c.followUps);
}

// Every 7640 button opens with C33, the command that ProfileStopSequence also sends.
INSTANTIATE_TEST_SUITE_P(
    AllModels, ToolbarSequences,
    ::testing::Values(
        ToolbarCase{StationModel::Ro3310, 0, "C10", {"C1F", "C1J"}},
        ToolbarCase{StationModel::Di3420, 1, "C1A", {"CS1", "CS2", "C1A"}},
        ToolbarCase{StationModel::Da3480, 2, "C1B", {"C1B", "C1C", "C1D", "C1F", "C1J"}},
        ToolbarCase{StationModel::Ri7640, 0, "C33", {"C33", "C440", "C1E", "C1J"}},
        ToolbarCase{StationModel::Ri7640, 1, "C33", {"C33", "C441", "C1H"}},
        ToolbarCase{StationModel::Ri7640, 2, "C33", {"C33", "C1A", "CS1", "CS2"}},
        ToolbarCase{StationModel::Ri7640, 3, "C33", {"C33", "C440", "C1B", "C1E", "C1G", "C1J"}},
        ToolbarCase{StationModel::Ri7640, 4, "C33", {"C33", "C441"}}));

TEST(ToolbarPlan, ExtrasPerButton) {
    const auto text3420 = ToolbarPlanFor(StationModel::Di3420, StationPage::Text);
    EXPECT_TRUE(text3420->pollOperationPage);
    EXPECT_FALSE(text3420->redrawGridAtEnd);
    EXPECT_TRUE(ToolbarPlanFor(StationModel::Di3420, StationPage::SysSet)->redrawGridAtEnd);
    const auto text7640 = ToolbarPlanFor(StationModel::Ri7640, StationPage::Text);
    EXPECT_TRUE(text7640->scaleCurveTo100);
    EXPECT_TRUE(text7640->forgetLastProfile);
    EXPECT_TRUE(ToolbarPlanFor(StationModel::Ri7640, StationPage::Profile)->pollRunnerPage);
    // Soldering stations have no profile pages.
    EXPECT_FALSE(PageAt(StationModel::Ro3310, 3).has_value());
    // A page is refused even when asked for directly, without going through a button. The 7640's
    // buttons run from 0 to 4, so 5 and -1 are the nearest misses.
    EXPECT_FALSE(ToolbarPlanFor(StationModel::Ro3310, StationPage::Profile).has_value());
    EXPECT_FALSE(PageAt(StationModel::Ri7640, 5).has_value());
    EXPECT_FALSE(PageAt(StationModel::Ri7640, -1).has_value());
}

TEST(FixedSequences, OtherSenders) {
    const SequencePlan reset = FactoryResetSequence();
    EXPECT_EQ(reset.first, "C00");
    EXPECT_EQ(reset.firstTimeout, 5);
    EXPECT_EQ(reset.followUps, QStringList{"C1A"});

    // Numbers are padded to the fixed width of the command: an air flow of 50 is sent as 050, and
    // profile 7 below as 07.
    const SequencePlan shortcut = HotAirShortcutSequence(300, 50);
    EXPECT_EQ(shortcut.first, "C53300");
    EXPECT_EQ(shortcut.followUps, QStringList{"C5C050"});

    const SequencePlan choose = ProfileChooseSequence(12);
    EXPECT_EQ(choose.first, "CD112");
    EXPECT_EQ(choose.followUps, (QStringList{"CD212", "CD112"}));

    const SequencePlan run = ProfileRunSequence(7);
    EXPECT_EQ(run.first, "C23");
    EXPECT_EQ(run.followUps, (QStringList{"C23", "CD207"}));
    // With no profile chosen there is nothing to read back, so the follow-ups stay empty.
    EXPECT_TRUE(ProfileRunSequence(std::nullopt).followUps.isEmpty());

    const SequencePlan stop = ProfileStopSequence();
    EXPECT_EQ(stop.first, "C33");
    EXPECT_EQ(stop.followUps, QStringList{"C33"});
}

TEST(LoadSequence, EndsWithEndAndKeepsOlderEntriesBehind) {
    StationState state;
    state.commandSequence[3] = "old";
    // A position left over from an earlier sequence; loading must set it back to 0, or the new
    // list would be entered in the middle.
    state.sequenceIndex = 4;
    LoadSequence(state, {"C1F", "C1J"});
    EXPECT_EQ(state.sequenceIndex, 0);
    EXPECT_EQ(state.commandSequence[0], "C1F");
    EXPECT_EQ(state.commandSequence[1], "C1J");
    EXPECT_EQ(state.commandSequence[2], "END");
    // Entries behind END are not cleared, so whoever walks the array must stop at END.
    EXPECT_EQ(state.commandSequence[3], "old");
}

TEST(LoadSequence, TooLongListStillEndsInsideTheArray) {
    StationState state;
    QStringList many;
    for (int i = 0; i < 100; ++i) {
        many << QString::number(i);
    }
    LoadSequence(state, many);
    // The last slot is kept for END even when the list is longer than the array; otherwise a walk
    // through it would find no end. Entry 63 still holds its own command, so the cut comes later
    // than that.
    EXPECT_EQ(state.commandSequence.back(), "END");
    EXPECT_EQ(state.commandSequence[63], "63");
}

}  // namespace
