// The traffic panel's list as a user reads it: it follows new rows unless scrolled up, also
// after it got shorter; its columns fit what they show; the command filter hides the polls.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "console_rig.h"
#include "recording_prompts.h"
#include "traffic_command_filter.h"
#include "traffic_panel.h"

namespace {

using namespace std::chrono_literals;

// Lays the request out as address byte first, command from byte 1 on, so requestLength counts
// both: "C10" gives 4. The command has to fit behind the address in request, since nothing is cut
// here.
ExchangeRecord Exchange(const std::string& command, uint8_t address = 1) {
    ExchangeRecord r;
    r.address = address;
    r.result = 20;
    r.roundTripUs = 900;
    r.startedMs = 1000;
    r.requestLength = static_cast<uint8_t>(1 + command.size());
    r.request[0] = address;
    std::copy(command.begin(), command.end(), r.request.begin() + 1);
    return r;
}

class PanelView : public ::testing::Test {
  protected:
    // Waits until the window is really exposed, because scroll range and column widths come from a
    // laid-out view. A failed assertion here keeps the test body from running.
    void SetUp() override {
        panel_.resize(1000, 400);
        panel_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    }
    // All rows enter the log before one Pull, so the panel meets them as a batch. Afterwards the
    // view has processed its layout and the scroll bar can be read at once.
    void Add(int count, const std::string& command = "C10") {
        for (int i = 0; i < count; ++i) {
            log_.OnExchange(Exchange(command));
        }
        panel_.Pull();
        QApplication::processEvents();  // the view lays out its new rows
    }
    QScrollBar* Bar() { return panel_.rowsView()->verticalScrollBar(); }
    // Also true when all rows fit and the range is 0 to 0, so a test has to make sure there is
    // something to scroll.
    bool AtEnd() { return Bar()->value() == Bar()->maximum(); }

    // The panel is built from the log and the prompts, so both stay declared before it: they are
    // then constructed earlier and destroyed later.
    TrafficLog log_{1000};
    RecordingPrompts prompts_;
    TrafficPanel panel_{log_, [] { return StationModel::Di3420; }, prompts_, nullptr};
};

TEST_F(PanelView, FollowsNewRowsAlsoAfterItGotShorter) {
    Add(60);
    ASSERT_GT(Bar()->maximum(), 0);
    EXPECT_TRUE(AtEnd());
    // A lower viewport shows fewer rows, which raises the bar's maximum. A value left as it was
    // would no longer be the end.
    panel_.resize(1000, panel_.minimumSizeHint().height());  // a page switch took room
    QApplication::processEvents();
    EXPECT_TRUE(AtEnd()) << "the end moved and the list went with it";
    Add(1);
    EXPECT_TRUE(AtEnd());
    EXPECT_TRUE(panel_.followsNewRows());
}

TEST_F(PanelView, ScrolledUpItStaysWhereTheUserLooksUntilBackAtTheEnd) {
    Add(60);
    // triggerAction takes the path of a user's page-up, including the actionTriggered signal that
    // setValue does not send.
    Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int looked = Bar()->value();
    // Proves the page step really left the end; otherwise an unchanged value would say nothing
    // below.
    ASSERT_LT(looked, Bar()->maximum());
    Add(5);
    EXPECT_EQ(Bar()->value(), looked);
    EXPECT_FALSE(panel_.followsNewRows());
    // Going back to the end switches following on again, so the next five rows have to pull the
    // bar along.
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    Add(5);
    EXPECT_TRUE(AtEnd());
}

TEST_F(PanelView, ShowsAtLeastEightRowsAndColumnsFitTheirTexts) {
    panel_.resize(1000, 1);
    QApplication::processEvents();
    QTableView* view = panel_.rowsView();
    EXPECT_GE(view->viewport()->height(),
              TrafficPanel::kMinimumRows * view->verticalHeader()->defaultSectionSize());

    Add(1, "C1A");
    // Column 3 shows the command; the filter test reads "C51300" from it too.
    const int commandColumn = 3;
    const int before = view->columnWidth(commandColumn);
    Add(1, "C7ABCDEFGHIJ");
    const QString shown =
        panel_.model().data(panel_.model().index(1, commandColumn), Qt::DisplayRole).toString();
    EXPECT_GE(view->columnWidth(commandColumn), view->fontMetrics().horizontalAdvance(shown));
    EXPECT_GT(view->columnWidth(commandColumn), before);
    // A command far longer than any station's stops growing its column; its tooltip is whole.
    Add(1, std::string(50, 'C'));
    EXPECT_LT(view->columnWidth(commandColumn),
              view->fontMetrics().horizontalAdvance(QString(50, QLatin1Char('C'))));
    EXPECT_EQ(
        panel_.model().data(panel_.model().index(2, commandColumn), Qt::ToolTipRole).toString(),
        QString(50, QLatin1Char('C')));
    for (int c = 0; c < panel_.model().columnCount(); ++c) {
        const QString caption =
            panel_.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GE(view->horizontalHeader()->sectionSize(c),
                  view->horizontalHeader()->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
    }
}

TEST_F(PanelView, TheCommandFilterHidesThePollsAndKeepsThemForLater) {
    // Six rows come in, five of them C10, so the filter leaves one. Two more polls make eight
    // logged rows, and all eight return when the filter is cleared.
    Add(3, "C10");
    Add(1, "C51300");
    Add(2, "C10");
    panel_.commandFilter()->setText("-C10");
    ASSERT_EQ(panel_.model().rowCount(), 1);
    EXPECT_EQ(panel_.model().data(panel_.model().index(0, 3), Qt::DisplayRole).toString(),
              "C51300");
    Add(2, "C10");
    EXPECT_EQ(panel_.model().rowCount(), 1) << "new polls stay hidden";
    panel_.commandFilter()->clear();
    EXPECT_EQ(panel_.model().rowCount(), 8);
}

struct FilterCase {
    const char* typed;
    const char* command;
    bool passes;
};

class CommandFilter : public ::testing::TestWithParam<FilterCase> {};

// Words match at the start of a command in either case, and a minus word wins: with "C5 -C51",
// C51300 fits both and is hidden, while C53300 fits only C5 and shows. A lone "-" hides nothing.
TEST_P(CommandFilter, ShowsWhatBeginsWithAWordAndHidesWhatBeginsWithAMinusWord) {
    const FilterCase c = GetParam();
    EXPECT_EQ(
        TrafficCommandFilter(QString::fromLatin1(c.typed)).Passes(QString::fromLatin1(c.command)),
        c.passes)
        << c.typed << " / " << c.command;
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandFilter,
    ::testing::Values(FilterCase{"", "C10", true}, FilterCase{"   ", "C10", true},
                      FilterCase{"-C10", "C10", false}, FilterCase{"-C10", "C1A", true},
                      FilterCase{"-c10", "C10", false}, FilterCase{"C5, C6", "C51300", true},
                      FilterCase{"C5, C6", "C61010", true}, FilterCase{"C5 C6", "C10", false},
                      FilterCase{"C5 -C51", "C51300", false}, FilterCase{"C5 -C51", "C53300", true},
                      FilterCase{"-", "C10", true}));

}  // namespace
