/*
 * Checks that a delivery from a worker thread blocks until its handler has run on the thread of
 * the context object, and that an abort frees a blocked delivery for good. The test's main thread
 * creates the context object, so a worker's call can run there only when that thread processes
 * events, and the tests choose when it does. Results come back through atomics, futures or plain
 * variables read after a join.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "result_handoff.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 5s;

// Runs the context thread's event loop until `done` holds or the bound has passed.
template <typename Done>
bool PumpEventsUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    // The condition is tested before the time, so one that already holds gives true without an
    // event being handled.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct HandlerRecord {
    std::atomic<int> calls{0};
    std::thread::id thread;
    LinkResultMessage message;
};

TEST(ResultHandoff, HandlerRunsOnContextThreadAndDeliverWaitsForIt) {
    QObject context;
    HandlerRecord record;
    std::atomic<bool> deliverReturned{false};
    bool returnedBeforeHandler = false;
    // The handler captures locals by reference; they are declared before the handoff, so they are
    // destroyed after it.
    ResultHandoff handoff(&context, [&](const LinkResultMessage& m) {
        record.thread = std::this_thread::get_id();
        record.message = m;
        returnedBeforeHandler = deliverReturned;
        ++record.calls;
    });

    int callsSeenAfterDeliver = -1;
    std::thread worker([&] {
        handoff.Deliver({WM_LINK_RANGE_STEP, -5, 17});
        // A Deliver that only queued the call would leave 0 here; one that waits for the handler
        // leaves 1.
        callsSeenAfterDeliver = record.calls;
        deliverReturned = true;
    });
    // Give a Deliver that does not wait the chance to return before any event is handled.
    for (int i = 0; i < 50 && !deliverReturned; ++i)
        std::this_thread::sleep_for(1ms);
    // The events must be pumped before the join: joining first would block the thread the handler
    // needs, while the worker waits for that handler.
    ASSERT_TRUE(PumpEventsUntil([&] { return deliverReturned.load(); }));
    worker.join();

    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(callsSeenAfterDeliver, 1);
    EXPECT_FALSE(returnedBeforeHandler);
    EXPECT_EQ(record.thread, std::this_thread::get_id());
    EXPECT_EQ(record.message.message, WM_LINK_RANGE_STEP);
    EXPECT_EQ(record.message.result, -5);
    EXPECT_EQ(record.message.param, 17);
}

// Queuing the call and waiting for it here would block the very thread that has to run it.
TEST(ResultHandoff, DeliverOnContextThreadRunsHandlerDirectly) {
    QObject context;
    HandlerRecord record;
    ResultHandoff handoff(&context, [&](const LinkResultMessage& m) {
        record.message = m;
        ++record.calls;
    });
    handoff.Deliver({WM_LINK_SINGLE_DONE, 9, kReceiveRan});  // no event loop runs here
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.message.result, 9);
}

class ResultHandoffAbort : public ::testing::TestWithParam<bool> {};

TEST_P(ResultHandoffAbort, ReleasesWaitingDeliverAndNoHandlerRunsAfterwards) {
    const bool abortFromThirdThread = GetParam();
    QObject context;
    std::atomic<int> calls{0};
    ResultHandoff handoff(&context, [&](const LinkResultMessage&) { ++calls; });

    // The context thread handles no events while the delivery waits, as a closing console.
    auto waiting = std::async(std::launch::async, [&] {
        handoff.Deliver({WM_LINK_SINGLE_DONE, -1, kReceiveRan});
    });
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout);
    if (abortFromThirdThread) {
        // Joined at once, so Abort has returned in both variants before the checks go on.
        std::thread([&] { handoff.Abort(); }).join();
    } else {
        handoff.Abort();
    }
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);

    // Later deliveries return at once, from any thread.
    auto later = std::async(std::launch::async, [&] {
        handoff.Deliver({WM_LINK_SINGLE_DONE, 5, kReceiveRan});
    });
    ASSERT_EQ(later.wait_for(kBound), std::future_status::ready);
    handoff.Deliver({WM_LINK_SINGLE_DONE, 5, kReceiveRan});

    // The call queued before the abort must not reach the handler either.
    QCoreApplication::processEvents();
    // Zero covers the released delivery as well as the two made after the abort.
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(FromWhere, ResultHandoffAbort, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ThirdThread" : "ContextThread");
});

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
