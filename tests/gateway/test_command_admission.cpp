/*
 * Drives the admission check with hand-made time points, so no test has to sleep. An empty string
 * from Admit means the command may go, and other text is the reason for refusing it. The three
 * settings are the queue limit, the burst and the time that earns one command back; Admit takes
 * the station, the number of commands already waiting and the current time.
 */
#include <gtest/gtest.h>

#include "command_admission.h"

namespace {

using std::chrono::milliseconds;
const CommandAdmission::TimePoint t0{};

TEST(CommandAdmission, AStationGetsItsBurstThenOneCommandPerRefill) {
    CommandAdmission admission({8, 3, milliseconds(1000)});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(admission.Admit(1, 0, t0).isEmpty()) << i;
    }
    const QString refused = admission.Admit(1, 0, t0 + milliseconds(10));
    EXPECT_TRUE(refused.contains(QStringLiteral("too many commands for this station")))
        << refused.toStdString();
    EXPECT_FALSE(admission.Admit(1, 0, t0 + milliseconds(900)).isEmpty());
    // The burst was spent at t0, so 900 ms has earned nothing yet, 1000 ms earns exactly one
    // command, and 1100 ms is refused again.
    EXPECT_TRUE(admission.Admit(1, 0, t0 + milliseconds(1000)).isEmpty());
    EXPECT_FALSE(admission.Admit(1, 0, t0 + milliseconds(1100)).isEmpty());
    // A quiet station earns its burst back, and no more.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(admission.Admit(1, 0, t0 + milliseconds(60000)).isEmpty()) << i;
    }
    EXPECT_FALSE(admission.Admit(1, 0, t0 + milliseconds(60000)).isEmpty());
}

TEST(CommandAdmission, EachStationHasItsOwnRate) {
    CommandAdmission admission({8, 1, milliseconds(1000)});
    EXPECT_TRUE(admission.Admit(1, 0, t0).isEmpty());
    EXPECT_FALSE(admission.Admit(1, 0, t0).isEmpty());
    EXPECT_TRUE(admission.Admit(2, 0, t0).isEmpty());
}

TEST(CommandAdmission, AFullQueueRefusesWithoutSpendingTheStationsRate) {
    CommandAdmission admission({2, 1, milliseconds(1000)});
    const QString refused = admission.Admit(1, 2, t0);
    EXPECT_EQ(refused, QStringLiteral("the bus's command queue is full (2 waiting); not sent"));
    // With a burst of 1 this passes only if the refusal above cost the station nothing.
    EXPECT_TRUE(admission.Admit(1, 1, t0).isEmpty());
}

}  // namespace
