// The station containers driven through the real console and link, against simulated stations.
#include <gtest/gtest.h>

#include <QPushButton>

#include "console_core.h"
#include "console_rig.h"
#include "sim_bus.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

// Requires from <= all.size(); equality gives an empty list. With five commands and from = 3 the
// last two remain.
Commands Tail(const Commands& all, size_t from) {
    return Commands(all.begin() + static_cast<long>(from), all.end());
}

// The commands of the log without the status polls.
Commands WithoutPolls(const Commands& all) {
    Commands out;
    for (const auto& c : all) {
        // This drops a C10 wherever it stands, also one that opens a read sequence. Tests that
        // care about that one compare the head of the log directly and filter just the rest.
        if (c != "C10")
            out.push_back(c);
    }
    return out;
}

TEST(FrameworkOverPty, OpeningOnSysSetReadsItsSequenceThenRedrawsTheGrid) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    rig.PressToolbar(1);  // "sys set" while closed: only the page switches
    EXPECT_EQ(console.container(0)->State().shownPage, 1);
    EXPECT_EQ(console.core().messageText().toStdString(), "communication port is close!");

    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Compared unfiltered, so the list also shows that no C10 was sent on this page. C1A really
    // occurs twice, at the start and at the end.
    EXPECT_EQ(rig.Commands(), (Commands{"C1A", "CS1", "CS2", "C1A"}));
    const StationState& state = console.container(0)->State();
    // Back at -1 once the last reply is in; a sequence still under way would fail here.
    EXPECT_EQ(state.sequenceIndex, -1);
    EXPECT_EQ(state.redrawGridAtEnd, 0) << "the grid was redrawn at END";
    EXPECT_FALSE(state.versionText.isEmpty());
    EXPECT_FALSE(state.serialText.isEmpty());
}

TEST(FrameworkOverPty, SecondPressDuringAPendingSequenceIsBusy) {
    ConsoleRig rig(3420);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Slow replies keep the next sequence pending long enough to press again.
    rig.bus().WithStation(0, [](SimStation& s) {
        // Splitting replies delays them without making them fail, since the whole sequence must
        // still complete for the list checked at the end.
        SimFault slow{SimFaultKind::Pieces};
        slow.pieceSize = 8;
        slow.pauseMs = 60;
        s.SetFault(slow);
    });
    // Taken after the opening reads, so Tail() isolates what the two presses cause.
    const size_t before = rig.Commands().size();
    rig.PressToolbar(2);  // "text set"
    rig.PressToolbar(1);  // "sys set" while "text set" is still reading
    EXPECT_EQ(console.core().messageText().toStdString(), "cmd busy...");
    EXPECT_EQ(console.container(2)->State().shownPage, 2) << "the shown page stays";
    rig.Settle(600ms);
    // Neither C1A nor CS1 or CS2 of "sys set" appears: the refused press is dropped, not queued
    // for later.
    EXPECT_EQ(WithoutPolls(Tail(rig.Commands(), before)),
              (Commands{"C1B", "C1B", "C1C", "C1D", "C1F", "C1J"}));
}

TEST(FrameworkOverPty, TimeoutStopsPollingClosesAndReopenRestartsTheSequence) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // A status poll may follow at any time once the read is over.
    const Commands first = rig.Commands();
    ASSERT_GE(first.size(), 3u);
    // The opening read is fixed, but the number of polls after it depends on timing. So the first
    // three are compared exactly and the rest must be empty once polls are removed.
    EXPECT_EQ(Commands(first.begin(), first.begin() + 3), (Commands{"C10", "C1F", "C1J"}));
    EXPECT_EQ(WithoutPolls(Tail(first, 3)), Commands{});
    auto* page = dynamic_cast<CPollingPage*>(console.container(0)->Page(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pollingEnabled, 1);

    rig.bus().WithStation(0, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::NoReply}); });
    console.SubmitCommand("C1A", 1);
    // Closing is the result of the timeout, not of a press, so the test has to wait for it.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !console.IsOpen(); }, 4s));
    EXPECT_EQ(console.controls().openClose->text(), "Open");
    EXPECT_EQ(console.core().messageText().toStdString(),
              "read fail: timeout. check connect or address");
    EXPECT_EQ(page->pollingEnabled, 0);

    // The station answers again from here on, so silence during the pause is the console's doing.
    rig.bus().WithStation(0, [](SimStation& s) { s.ClearFault(); });
    const size_t before = rig.Commands().size();
    ConsoleRig::Pump(1500ms);
    EXPECT_EQ(rig.Commands().size(), before) << "no polling while closed";
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    const Commands again = Tail(rig.Commands(), before);
    ASSERT_GE(again.size(), 3u);
    // The sequence begins again at its first command instead of resuming where it was cut off.
    EXPECT_EQ(Commands(again.begin(), again.begin() + 3), (Commands{"C10", "C1F", "C1J"}));
}

TEST(FrameworkOverPty, StatusPollDecodesIntoTheRecordAndTheCurve) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    // Set before opening, so even the first status reply carries the new unit.
    rig.bus().WithStation(0, [](SimStation& s) { s.SetUnit(1); });
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(ConsoleRig::WaitFor(
        [&] {
            const auto c = rig.Commands();
            // The first C10 belongs to the opening read; a second one shows that polling itself
            // runs.
            return std::count(c.begin(), c.end(), "C10") >= 2;
        },
        4s));
    rig.Settle();
    const StationState& state = console.container(0)->State();
    EXPECT_EQ(state.record.unit, 1);
    // The window must report the unit that came in with the reply.
    EXPECT_EQ(console.TempUnit(), 1);
    EXPECT_GT(state.record.temperature[0], 0) << "the status reply's temperatures were decoded";
    EXPECT_NE(state.record.toolType[0], 0);
}

}  // namespace
