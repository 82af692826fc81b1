/*
 * Checks QueueData as a bounded first-in first-out queue that needs Init before it can hold
 * something. A successful Init returns the capacity and leaves one place unused, so capacity n
 * holds n - 1 elements. Push refuses a new value when the queue is full, while PushDropOldest
 * makes room by giving up the oldest one. Pop tells its cases apart by result: 0 for an element,
 * -1 for an empty queue with storage, -2 for a queue without storage. Clear keeps the storage and
 * Release gives it up.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdint>
#include <deque>

#include "queue_data.h"

namespace {

// Covers the state before Init: capacity 0 reads as empty but not as full, unlike capacity 1,
// which reads as both.
TEST(QueueDataTest, FreshQueueHasNoStorageAndIgnoresPushes) {
    QueueData<unsigned int> queue;
    EXPECT_EQ(queue.Capacity(), 0u);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.IsFull());

    // Push has no result checked here, so the Count of 0 at the end shows that the value was
    // ignored. PushDropOldest reports 0 even though it stored nothing, so its result is no proof
    // of storage.
    queue.Push(7);
    EXPECT_EQ(queue.PushDropOldest(8), 0);
    // The 99 is a marker: a failed Pop must leave the caller's variable as it was.
    unsigned int out = 99;
    EXPECT_EQ(queue.Pop(out), -2);
    EXPECT_EQ(out, 99u);
    EXPECT_EQ(queue.Count(), 0u);
}

class QueueCapacityTest : public ::testing::TestWithParam<uint32_t> {};

// A queue of capacity n takes n - 1 elements and gives them back oldest first.
TEST_P(QueueCapacityTest, HoldsOneLessThanCapacityInOrder) {
    const uint32_t n = GetParam();
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(n), static_cast<int>(n));

    // Offers four values more than fit. With n = 5 the queue takes 1 to 4 and refuses 5 to 8, so
    // the pops below must give 1, 2, 3, 4.
    for (unsigned int v = 1; v <= n + 3; ++v) {
        queue.Push(v);
    }
    EXPECT_TRUE(queue.IsFull());
    EXPECT_EQ(queue.Count(), n - 1);

    unsigned int out = 0;
    for (unsigned int expected = 1; expected < n; ++expected) {
        ASSERT_EQ(queue.Pop(out), 0);
        EXPECT_EQ(out, expected);
    }
    EXPECT_TRUE(queue.IsEmpty());
    // The queue still has storage, so the result is -1 and not the -2 of a queue without Init.
    EXPECT_EQ(queue.Pop(out), -1);
}

// Dropping the oldest keeps the newest n - 1 values.
TEST_P(QueueCapacityTest, PushDropOldestKeepsNewest) {
    const uint32_t n = GetParam();
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(n), static_cast<int>(n));

    // Enough values to replace the whole content several times. With n = 5 the total is 16 and the
    // four values kept are 13 to 16.
    const unsigned int total = 3 * n + 1;
    for (unsigned int v = 1; v <= total; ++v) {
        EXPECT_EQ(queue.PushDropOldest(v), 0);
    }
    ASSERT_EQ(queue.Count(), n - 1);
    for (uint32_t k = 0; k < n - 1; ++k) {
        // At counts from the oldest element: for n = 5, At(0) is 16 - 4 + 1 = 13 and At(3) is 16.
        EXPECT_EQ(queue.At(k), total - (n - 1) + 1 + k);
    }
    // Pop must agree with At(0) about which element is the oldest.
    unsigned int out = 0;
    ASSERT_EQ(queue.Pop(out), 0);
    EXPECT_EQ(out, total - (n - 1) + 1);
}

// Capacity 2 is the smallest that can hold an element, which makes it the tightest case for the
// full and empty tests.
INSTANTIATE_TEST_SUITE_P(Capacities, QueueCapacityTest, ::testing::Values(2u, 3u, 5u, 101u));

// Mixed pushes and pops across the wrap point behave like a bounded FIFO.
TEST(QueueDataTest, MatchesBoundedFifoAcrossWrap) {
    // Capacity 7 leaves six usable places, hence the kCapacity - 1 in the model below.
    constexpr uint32_t kCapacity = 7;
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(kCapacity), 7);
    std::deque<unsigned int> model;

    // Chosen so that the queue runs full, runs empty and wraps many times.
    constexpr int kPushes[] = {4, 0, 3, 2, 5, 1};
    // Six steps push 15 times and pop 15 times. From empty, the second step pops three times with
    // two elements stored, so the third pop meets an empty queue; the fifth step pushes five onto
    // two, so one is refused. The sixth step ends empty again, and the pattern repeats.
    constexpr int kPops[] = {2, 3, 1, 2, 4, 3};
    unsigned int next = 1;
    for (int step = 0; step < 200; ++step) {
        const int pushes = kPushes[step % 6];
        const int pops = kPops[step % 6];
        // The value advances even when the push is refused, which leaves a gap in the numbers. In
        // the first round 14 is refused, so 15 must follow 13; a queue that overwrote an element
        // instead would differ from the model.
        for (int i = 0; i < pushes; ++i, ++next) {
            queue.Push(next);
            if (model.size() < kCapacity - 1) {
                model.push_back(next);
            }
        }
        for (int i = 0; i < pops; ++i) {
            unsigned int out = 0;
            const int result = queue.Pop(out);
            if (model.empty()) {
                ASSERT_EQ(result, -1) << "step " << step;
            } else {
                ASSERT_EQ(result, 0) << "step " << step;
                ASSERT_EQ(out, model.front()) << "step " << step;
                model.pop_front();
            }
        }
        ASSERT_EQ(queue.Count(), model.size()) << "step " << step;
        ASSERT_EQ(queue.IsEmpty(), model.empty());
        ASSERT_EQ(queue.IsFull(), model.size() == kCapacity - 1);
    }
}

TEST(QueueDataTest, ClearEmptiesAndZeroesStorage) {
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(5), 5);
    // Ten pushes into five places leave 16 to 19 stored, so there are old values for Clear to
    // remove.
    for (unsigned int v = 10; v < 20; ++v) {
        queue.PushDropOldest(v);
    }
    queue.Clear();

    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Capacity(), 5u);
    // Runs to Capacity, not Count, because Clear must reset the storage itself, including the
    // place a full queue leaves unused.
    for (uint32_t k = 0; k < queue.Capacity(); ++k) {
        EXPECT_EQ(queue.At(k), 0u) << "position " << k;
    }
    unsigned int out = 0;
    EXPECT_EQ(queue.Pop(out), -1);

    queue.Push(3);  // still usable after clearing
    ASSERT_EQ(queue.Pop(out), 0);
    EXPECT_EQ(out, 3u);
}

// Capacity 1 is full and empty at once; dropping the oldest must not spin.
TEST(QueueDataTest, CapacityOneStoresNothingAndReturns) {
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(1), 1);
    EXPECT_TRUE(queue.IsFull());
    // The result is 0 although nothing can be kept; the Pop below gives -1, since storage exists
    // but holds no element.
    EXPECT_EQ(queue.PushDropOldest(5), 0);
    unsigned int out = 0;
    EXPECT_EQ(queue.Pop(out), -1);
}

TEST(QueueDataTest, ReleaseAndReinitDropStoredElements) {
    QueueData<unsigned int> queue;
    ASSERT_EQ(queue.Init(4), 4);
    queue.Push(1);
    queue.Push(2);

    queue.Release();
    unsigned int out = 0;
    EXPECT_EQ(queue.Capacity(), 0u);
    EXPECT_EQ(queue.Pop(out), -2);
    queue.Push(3);
    EXPECT_EQ(queue.Pop(out), -2);

    ASSERT_EQ(queue.Init(4), 4);
    // Puts an element in, so that the next Init has something to discard.
    queue.Push(9);
    ASSERT_EQ(queue.Init(6), 6);  // a new Init starts empty
    EXPECT_EQ(queue.Pop(out), -1);
}

TEST(QueueDataTest, InitBeyondIntResultFailsWithoutStorage) {
    QueueData<unsigned int> queue;
    // Init reports the capacity as an int, and UINT32_MAX does not fit in one, so the call must
    // fail and leave the queue as if it had not been initialised.
    EXPECT_EQ(queue.Init(UINT32_MAX), -1);
    EXPECT_EQ(queue.Capacity(), 0u);
    unsigned int out = 0;
    EXPECT_EQ(queue.Pop(out), -2);
}

// The recorder keeps time stamps in the same queue type.
TEST(QueueDataTest, HoldsTimeStampsAndClearsThemToNull) {
    QueueData<QDateTime> queue;
    // Capacity 3 holds two stamps, so the third push drops the first and the oldest one left is
    // the second.
    ASSERT_EQ(queue.Init(3), 3);
    const QDateTime first(QDate(2024, 5, 1), QTime(10, 0, 0));
    const QDateTime second = first.addSecs(1);
    const QDateTime third = first.addSecs(2);
    queue.PushDropOldest(first);
    queue.PushDropOldest(second);
    queue.PushDropOldest(third);

    QDateTime out;
    ASSERT_EQ(queue.Pop(out), 0);
    EXPECT_EQ(out, second);

    queue.Clear();
    // Cleared elements of a class type equal a default-constructed one, which for QDateTime is a
    // null date.
    EXPECT_TRUE(queue.At(0).isNull());
    EXPECT_EQ(queue.Pop(out), -1);
}

}  // namespace
