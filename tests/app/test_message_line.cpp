/*
 * Tests the message line, which takes a new text in two steps: ShowMessage stores it and sets the
 * timer at once, while the visible line changes only when queued events run. The worker is never
 * started, and the tests call the timer's handler directly, so none of them has to wait for real
 * time to pass.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <ostream>

#include "console_core.h"

namespace {

// The message line needs no worker: everything runs through queued events and timer 2.
class MessageLine : public ::testing::Test {
  protected:
    MessageLine() {
        // Keeps each text the line announces, in order, including the empty one sent when it is
        // cleared.
        QObject::connect(&core_, &ConsoleCore::messageLineChanged,
                         [this](const QString& text) { shown_ << text; });
    }

    ConsoleCore core_{ConsoleCore::Transports{}};
    QStringList shown_;
};

// intervalMs is compared only when the timer should be active; in the other cases its 0 is not
// looked at.
struct TimerCase {
    int seconds;
    bool active;
    int intervalMs;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.seconds << " s";
}

class MessageTimer : public MessageLine, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(MessageTimer, RunsForAtMostTenSeconds) {
    const TimerCase& c = GetParam();
    EXPECT_EQ(core_.ShowMessage(QStringLiteral("hello"), c.seconds), 0);
    EXPECT_EQ(core_.messageTimer().isActive(), c.active);
    if (c.active) {
        EXPECT_EQ(core_.messageTimer().interval(), c.intervalMs);
    }
}

// 15 s is cut to 10000 ms, while 10 s is the limit itself and passes unchanged. Zero and negative
// times start no timer.
INSTANTIATE_TEST_SUITE_P(Seconds, MessageTimer,
                         ::testing::Values(TimerCase{15, true, 10000}, TimerCase{10, true, 10000},
                                           TimerCase{3, true, 3000}, TimerCase{1, true, 1000},
                                           TimerCase{0, false, 0}, TimerCase{-4, false, 0}));

TEST_F(MessageLine, TextShowsOnceQueuedEventsRunAndTheTimerClearsIt) {
    core_.ShowMessage(QStringLiteral("read fail"), 15);
    EXPECT_EQ(core_.messageText(), QStringLiteral("read fail"));
    EXPECT_TRUE(core_.messageLine().isEmpty()) << "the line changes in a queued step";

    QCoreApplication::processEvents();
    EXPECT_EQ(core_.messageLine(), QStringLiteral("read fail"));

    core_.OnMessageTimer();
    EXPECT_TRUE(core_.messageLine().isEmpty());
    // The handler must stop the timer as well as clear the line, or it would fire again.
    EXPECT_FALSE(core_.messageTimer().isActive());
    EXPECT_EQ(shown_, (QStringList{QStringLiteral("read fail"), QString()}));
}

TEST_F(MessageLine, ZeroSecondsKeepsTheTextButAnEarlierTimerStillClearsIt) {
    core_.ShowMessage(QStringLiteral("first"), 5);
    // Zero seconds neither stops nor restarts a running timer. The 5 s of the first text go on and
    // end up clearing the second.
    core_.ShowMessage(QStringLiteral("second"), 0);
    EXPECT_TRUE(core_.messageTimer().isActive());
    EXPECT_EQ(core_.messageTimer().interval(), 5000);

    QCoreApplication::processEvents();
    EXPECT_EQ(core_.messageLine(), QStringLiteral("second"));

    core_.OnMessageTimer();
    EXPECT_TRUE(core_.messageLine().isEmpty());
}

TEST_F(MessageLine, RestartingTheTimerTakesTheNewTime) {
    core_.ShowMessage(QStringLiteral("a"), 2);
    core_.ShowMessage(QStringLiteral("b"), 7);
    EXPECT_EQ(core_.messageTimer().interval(), 7000);
}

TEST_F(MessageLine, CurveAndUnitNotificationsArriveQueued) {
    int samples = 0;
    int units = 0;
    QObject::connect(&core_, &ConsoleCore::curveSampleReady, [&] { ++samples; });
    QObject::connect(&core_, &ConsoleCore::unitChanged, [&] { ++units; });

    // Posts are not merged: two curve samples give two signals.
    core_.PostCurveSample();
    core_.PostCurveSample();
    core_.PostUnitChanged();
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(units, 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(samples, 2);
    EXPECT_EQ(units, 1);
}

}  // namespace
