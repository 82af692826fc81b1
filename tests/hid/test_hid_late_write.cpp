// A report still in the kernel when the write's time is up: the write waits for its outcome
// within a bound, and reports what became of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "hid_transport.h"
#include "slow_kernel_station.h"

namespace {

using namespace std::chrono_literals;

struct LateCase {
    const char* name;
    std::chrono::milliseconds kernelDelay;  // beyond the write's budget of 100 ms
    int kernelOutcome;
    int payloadBytes;  // frame = payload + 5 bytes; over 64: several reports
    LinkResult expected;
    bool leftInKernel;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class HidLateWriteTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(HidLateWriteTest, WaitsForTheKernelWithinTheBound) {
    const LateCase& c = GetParam();
    SlowKernelStation station(c.kernelDelay,
                              c.kernelOutcome == 0 ? kHidReportLength : c.kernelOutcome);
    HidDevice device(station);
    device.SetSecondLength(100ms);
    device.SetKernelWriteBound(400ms);
    ASSERT_TRUE(device.FindAndOpen() && device.StartEvents());
    const std::vector<uint8_t> frame(static_cast<size_t>(c.payloadBytes + 5), 0x31);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.WriteReports(frame.data(), static_cast<int>(frame.size()), 1), c.expected);
    EXPECT_EQ(device.WriteLeftInKernel(), c.leftInKernel);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms + 400ms + 300ms)
        << "waited beyond the bound";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidLateWriteTest,
    ::testing::Values(
        LateCase{"TakenAfterTheBudgetCountsAsWritten", 250ms, 0, 2, 7, false},
        LateCase{"TakenAfterTheBudgetTheRestGoesOn", 250ms, 0, 194, 199, false},
        LateCase{"KernelGaveUpIsTheTimeOut", 250ms, -ETIMEDOUT, 2, link_result::kTimeout, false},
        LateCase{"StillInTheKernelAfterTheBoundIsSaid", 1500ms, 0, 2, link_result::kTimeout, true}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return info.param.name; });

TEST(HidLateWrite, AStopEndsTheWaitForTheKernelAtOnce) {
    SlowKernelStation station(1500ms, kHidReportLength);
    HidDevice device(station);
    device.SetSecondLength(100ms);
    device.SetKernelWriteBound(5000ms);
    ASSERT_TRUE(device.FindAndOpen() && device.StartEvents());
    const std::vector<uint8_t> frame(7, 0x31);
    std::thread stopper([&] {
        std::this_thread::sleep_for(250ms);  // within the wait for the kernel
        device.SetStopEvent();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.WriteReports(frame.data(), static_cast<int>(frame.size()), 1), 0);
    const auto spent = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_TRUE(device.WriteLeftInKernel());
    EXPECT_LT(spent, 800ms) << "the stop waited for the kernel";
}

}  // namespace

namespace {

// The transport tells its users what became of each request, not of an earlier one.
TEST(HidLateWrite, TheTransportSaysWhenTheRequestMayStillArrive) {
    SlowKernelStation station(1500ms, kHidReportLength);
    HidDevice device(station);
    device.SetSecondLength(100ms);
    device.SetKernelWriteBound(300ms);
    ASSERT_TRUE(device.FindAndOpen() && device.StartEvents());
    HidTransport transport(device);
    const uint8_t request[] = {0, 'C', '1', '0'};
    EXPECT_EQ(transport.HidSend(request, 4, 1), link_result::kTimeout);
    EXPECT_TRUE(transport.RequestMayStillArrive());
    std::this_thread::sleep_for(1500ms);  // the kernel lets the first report go
    EXPECT_EQ(transport.HidSend(request, 4, 1), 9);
    EXPECT_FALSE(transport.RequestMayStillArrive()) << "the word of the earlier request stayed";
    // A request that never went cannot arrive either.
    device.CloseDevice();
    EXPECT_LT(transport.HidSend(request, 4, 1), 0);
    EXPECT_FALSE(transport.RequestMayStillArrive());
}

}  // namespace
