/*
 * Checks in what order Outbox hands out its three kinds of messages and what it replaces, drops or
 * sends again. The tests fill it with Put, sometimes mark topics for another round, and compare
 * the drained sequence as topic=value strings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outbox.h"

namespace {

// Takes until nothing is left, so the box has no message waiting afterwards.
std::vector<std::string> Drain(Outbox& box) {
    std::vector<std::string> out;
    while (auto m = box.Take()) {
        out.push_back((m->topic + QLatin1Char('=') + QString::fromUtf8(m->payload)).toStdString());
    }
    return out;
}

TEST(Outbox, KeepsOnlyTheLatestValueOfATopicInItsFirstPlace) {
    Outbox box(4);
    box.Put(QStringLiteral("a"), "1", Delivery::Latest);
    box.Put(QStringLiteral("b"), "1", Delivery::Latest);
    box.Put(QStringLiteral("a"), "2", Delivery::Latest);
    box.Put(QStringLiteral("a"), "3", Delivery::Latest);
    // "a" stays ahead of "b" although its last value came later. The two replacements, 1 by 2 and
    // 2 by 3, are the two superseded values.
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"a=3", "b=1"}));
    EXPECT_EQ(box.Superseded(), 2u);
    EXPECT_EQ(box.Waiting(), 0u);
}

TEST(Outbox, EventsThenStatesThenLatestValues) {
    Outbox box(4);
    box.Put(QStringLiteral("s"), "20", Delivery::Latest);
    box.Put(QStringLiteral("av"), "online", Delivery::State);
    box.Put(QStringLiteral("r"), "done", Delivery::Event);
    // This is the reverse of the order they were put in, so plain first in, first out would fail.
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"r=done", "av=online", "s=20"}));
}

TEST(Outbox, LatestValuesGoOnWhileTheConfirmedWindowIsFull) {
    Outbox box(4);
    box.Put(QStringLiteral("av"), "online", Delivery::State);
    box.Put(QStringLiteral("r"), "done", Delivery::Event);
    box.Put(QStringLiteral("s"), "20", Delivery::Latest);
    // With these flags the event and the state stay in the box, although both were put in earlier.
    const auto m = box.Take(false, true);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->topic, QStringLiteral("s"));
    EXPECT_FALSE(box.Take(false, true).has_value());
    EXPECT_EQ(box.Take(true, false)->topic, QStringLiteral("r"));
    EXPECT_EQ(box.Take(true, false)->topic, QStringLiteral("av"));
}

TEST(Outbox, EventsAreKeptInOrderUpToTheBoundDroppingTheOldest) {
    Outbox box(3);
    for (const char* e : {"1", "2", "3", "4", "5"}) {
        box.Put(QStringLiteral("r"), e, Delivery::Event);
    }
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"r=3", "r=4", "r=5"}));
    EXPECT_EQ(box.DroppedEvents(), 2u);
    // Unconfirmed events go first again, within the same bound.
    box.Put(QStringLiteral("r"), "6", Delivery::Event);
    // 4 and 5 go ahead of the waiting 6. Together they are exactly the bound of three, so nothing
    // is dropped.
    box.PutBack(
        {{QStringLiteral("r"), "4", Delivery::Event}, {QStringLiteral("r"), "5", Delivery::Event}});
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"r=4", "r=5", "r=6"}));
}

TEST(Outbox, AReconnectionSendsEveryRetainedTopicAgainStatesFirst) {
    Outbox box(4);
    box.Put(QStringLiteral("s"), "20", Delivery::Latest);
    box.Put(QStringLiteral("av"), "offline", Delivery::State);
    box.Put(QStringLiteral("r"), "done", Delivery::Event);
    Drain(box);
    box.Put(QStringLiteral("av"), "online", Delivery::State);
    box.MarkAllPending();
    // The event was drained and does not come back. "av" was both put again and marked, yet it
    // comes once, with its newest value.
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"av=online", "s=20"}));
    box.MarkStatesPending();
    EXPECT_EQ(Drain(box), (std::vector<std::string>{"av=online"}));
}

TEST(Outbox, NothingIsTakenInOrHandedOutOnceClosed) {
    Outbox box(4);
    box.Put(QStringLiteral("s"), "20", Delivery::Latest);
    box.Close();
    box.Put(QStringLiteral("t"), "1", Delivery::Latest);
    // Closing also withholds "s", which was put in before.
    EXPECT_FALSE(box.Take().has_value());
}

}  // namespace
