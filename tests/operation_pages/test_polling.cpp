/*
 * Checks when an operation page may send C10, its status request. The table test sets the
 * conditions by hand and calls OnTimer directly, so the outcome does not hang on real time, and
 * reads the result from the console's list of sent commands. The two other tests cover the timer's
 * state in a new page and the way a running read holds polling back until its last reply.
 */
#include <QTimer>

#include <ostream>

#include "operation_page.h"
#include "page_fixture.h"

namespace {

struct PollCase {
    const char* name;
    int pollingEnabled;
    int portOpen;
    // -1 means that no read is in progress; another value is the step it has reached.
    int sequenceIndex;
    // 0 means that a single station is selected, not a range.
    uint8_t endAddress;
    bool fileSending;
    bool soldering;  // 3310, 3420, 3480 send C10
    bool hotAir;     // 7640 sends C10
};

void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row after the first changes one condition of "all_clear", so a failing row points at the
// check that broke.
const PollCase kPollCases[] = {
    {"all_clear", 1, 1, -1, 0, false, true, true},
    {"polling_off", 0, 1, -1, 0, false, false, false},
    {"sequence_pending", 1, 1, 2, 0, false, false, false},
    {"address_range", 1, 1, -1, 5, false, false, false},
    {"file_sending", 1, 1, -1, 0, true, false, false},
    // No page polls a closed connection: it would only repeat "communication port is close!".
    {"port_closed", 1, 0, -1, 0, false, false, false},
};

class Poll : public OperationPageTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(Poll, AsksForTheStatusOnlyWhenNothingElseOwnsTheLink) {
    const PollCase& c = GetParam();
    for (StationModel model :
         {StationModel::Ro3310, StationModel::Di3420, StationModel::Da3480, StationModel::Ri7640}) {
        SCOPED_TRACE(ModelName(model));
        // The console is shared by all four rounds. Clearing before Open means that a command sent
        // by Open itself would fail the comparison too.
        console.sent.clear();
        Open(model);
        auto* page = qobject_cast<COperationPage*>(&Page());
        ASSERT_NE(page, nullptr);
        page->pollingEnabled = c.pollingEnabled;
        container->State().portOpen = c.portOpen;
        container->State().sequenceIndex = c.sequenceIndex;
        console.endAddress = c.endAddress;
        console.fileSending = c.fileSending;

        page->OnTimer();

        const bool expected = model == StationModel::Ri7640 ? c.hotAir : c.soldering;
        EXPECT_EQ(console.sent, expected ? QStringList{"C10"} : QStringList{});
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Poll, ::testing::ValuesIn(kPollCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The timer runs although pollingEnabled is still 0: ticks arrive, and the flag alone decides
// whether they send.
TEST_F(OperationPageTest, EveryOperationPageRunsItsOneSecondTimerFromTheStart) {
    for (StationModel model :
         {StationModel::Ro3310, StationModel::Di3420, StationModel::Da3480, StationModel::Ri7640}) {
        SCOPED_TRACE(ModelName(model));
        auto fresh = MakeContainer(model, console);
        auto* page = qobject_cast<COperationPage*>(fresh->Page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pollingEnabled, 0);
        EXPECT_TRUE(page->StatusTimer().isActive());
        EXPECT_EQ(page->StatusTimer().interval(), 1000);
    }
}

TEST_F(OperationPageTest, TheTextButtonStartsPollingAndTheReadBlocksItUntilItEnds) {
    Open(StationModel::Da3480);
    container->OnPortStateChanged(1);  // runs the operation page's read: "C10", "C1F", "C1J"
    auto* page = qobject_cast<COperationPage*>(&Page());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->pollingEnabled, 1);

    // Only the first step has gone out; the next ones wait for replies, and a tick in between must
    // add nothing.
    ASSERT_EQ(console.sent, QStringList{"C10"});
    page->OnTimer();
    EXPECT_EQ(console.sent, QStringList{"C10"});

    // The first reply releases C1F, the second C1J, and the third ends the read, so the next tick
    // sends the fourth command.
    for (int i = 0; i < 3; ++i) {
        Feed(Accepted("99", 0x00, 0x00, 0x11));
    }
    ASSERT_EQ(console.sent, (QStringList{"C10", "C1F", "C1J"}));
    page->OnTimer();
    EXPECT_EQ(console.sent.last(), "C10");
    EXPECT_EQ(console.sent.size(), 4);
}

}  // namespace
