// The write thread behind the hidraw connection: a report stuck in the kernel costs its caller
// no more than the wait it chose, and is never sent twice.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "report_writer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A kernel write that holds each report until the test lets it go with an outcome. The write
// thread shares it, so a write still held when a test ends does not outlive it.
class HeldKernel : public std::enable_shared_from_this<HeldKernel> {
  public:
    // shared_from_this needs an object already owned by a shared_ptr, so the tests create
    // HeldKernel with make_shared.
    ReportWriter::WriteCall Call() {
        return [self = shared_from_this()](const uint8_t* report, size_t length) {
            std::unique_lock lock(self->lock_);
            // The bytes are copied before the wait, so Calls() also lists a report that is still
            // held.
            self->calls_.emplace_back(report, report + length);
            self->changed_.notify_all();
            // Releases are counted, so one given before the call lets that call through at once,
            // and each lets exactly one call through.
            self->changed_.wait(lock, [&] { return self->released_ > 0; });
            --self->released_;
            return self->outcome_;
        };
    }
    void Release(int outcome) {
        std::lock_guard lock(lock_);
        // There is one outcome for all calls: if two releases are given before a call returns, the
        // later value applies to both.
        outcome_ = outcome;
        ++released_;
        changed_.notify_all();
    }
    // Counts all calls since the start, not new ones, and gives false if there are fewer than n
    // after 5 seconds.
    bool WaitForCalls(size_t n) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, 5s, [&] { return calls_.size() >= n; });
    }
    std::vector<Bytes> Calls() {
        std::lock_guard lock(lock_);
        return calls_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Bytes> calls_;
    int released_ = 0;
    int outcome_ = 0;
};

int WriteBytes(ReportWriter& writer, const Bytes& report, int waitMs) {
    return writer.Write(report.data(), report.size(), waitMs);
}

TEST(ReportWriter, AReportStuckInTheKernelIsWaitedForAndNotSentTwice) {
    const auto kernel = std::make_shared<HeldKernel>();
    ReportWriter writer(kernel->Call());
    const Bytes report(65, 0x11);

    // A result of 0 means that the wait ran out, not that the report was dropped: the write thread
    // still has it.
    EXPECT_EQ(WriteBytes(writer, report, 20), 0) << "not through yet";
    ASSERT_TRUE(kernel->WaitForCalls(1));
    EXPECT_FALSE(writer.WaitIdle(10));
    EXPECT_EQ(WriteBytes(writer, report, 10), 0) << "offered again while still in the kernel";
    kernel->Release(65);
    EXPECT_TRUE(writer.WaitIdle(5000));
    // The same bytes are recognised as the report just finished, so the stored outcome is handed
    // over and no second kernel call is made, as the count below confirms.
    EXPECT_EQ(WriteBytes(writer, report, 10), 65) << "its outcome, taken when offered again";
    EXPECT_EQ(kernel->Calls().size(), 1u);
}

TEST(ReportWriter, AnotherReportWaitsForTheAbandonedOneAndThenGoesOut) {
    const auto kernel = std::make_shared<HeldKernel>();
    ReportWriter writer(kernel->Call());
    const Bytes abandoned(65, 0x22);
    const Bytes next(65, 0x33);

    EXPECT_EQ(WriteBytes(writer, abandoned, 10), 0);
    ASSERT_TRUE(kernel->WaitForCalls(1));
    EXPECT_EQ(WriteBytes(writer, next, 10), 0) << "the abandoned report is still in the kernel";
    // One release for the abandoned report and one in advance for the next, which enters the
    // kernel only after the first has left it.
    kernel->Release(65);
    kernel->Release(65);
    EXPECT_EQ(WriteBytes(writer, next, 5000), 65);
    // The next report was offered twice but appears once: the offer that ran out of time behind
    // the abandoned report left nothing queued.
    EXPECT_EQ(kernel->Calls(), (std::vector<Bytes>{abandoned, next}));
}

struct OutcomeCase {
    const char* name;
    int kernel;    // what the write call returned
    // Byte counts pass through, short ones too. Errors after which the report may be offered again
    // (-ETIMEDOUT, -EAGAIN, -EINTR) give 0, like a wait that ran out; the others give -1.
    int expected;  // what Write gives
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportWriterOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ReportWriterOutcome, KernelOutcomeBecomesTheConnectionsResult) {
    const auto kernel = std::make_shared<HeldKernel>();
    ReportWriter writer(kernel->Call());
    // Released ahead of the write, so the kernel call returns at once and the 5000 ms only limit a
    // failing run.
    kernel->Release(GetParam().kernel);
    EXPECT_EQ(WriteBytes(writer, Bytes(65, 0x44), 5000), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReportWriterOutcome,
    ::testing::Values(OutcomeCase{"Whole", 65, 65}, OutcomeCase{"Short", 30, 30},
                      OutcomeCase{"KernelGaveUp", -ETIMEDOUT, 0},
                      OutcomeCase{"WouldBlock", -EAGAIN, 0}, OutcomeCase{"Interrupted", -EINTR, 0},
                      OutcomeCase{"DeviceGone", -ENODEV, -1}, OutcomeCase{"IoError", -EIO, -1}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(ReportWriter, ClosingDoesNotWaitForAReportInTheKernel) {
    const auto kernel = std::make_shared<HeldKernel>();
    auto writer = std::make_unique<ReportWriter>(kernel->Call());
    EXPECT_EQ(WriteBytes(*writer, Bytes(65, 0x55), 10), 0);
    // The report must have reached the kernel before the writer is closed, or the test would not
    // show what closing does with a write in progress.
    ASSERT_TRUE(kernel->WaitForCalls(1));
    // Destroyed on another thread, so a destructor that blocks shows up as a wait that runs out
    // and not as a hanging test.
    auto closed = std::async(std::launch::async, [&] { writer.reset(); });
    EXPECT_EQ(closed.wait_for(5s), std::future_status::ready) << "closing waited for the kernel";
    // Needed in the failing case too: a destructor waiting for the kernel could only return after
    // this, and closed.wait() with it.
    kernel->Release(65);  // the write ends on its own thread, which then ends too
    closed.wait();
}

}  // namespace
