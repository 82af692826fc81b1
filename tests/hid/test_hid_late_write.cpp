// A report still in the kernel when the write's time is up: the write waits for its outcome
// within a bound, and reports what became of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "report_writer.h"
#include "sim_hid_station.h"

namespace {

using namespace std::chrono_literals;

// A device whose kernel write of the first report returns `outcome` only after `delay`, as
// usbhid's does while the device does not take the report; later reports go at once.
class SlowKernelStation final : public IHidBackend {
  public:
    SlowKernelStation(std::chrono::milliseconds delay, int outcome)
        : delay_(delay), outcome_(outcome) {}

    std::vector<HidDeviceInfo> Enumerate() override {
        return {{kStationVendorId, kStationProductId, "/dev/hidraw-slow"}};
    }
    std::vector<uint8_t> ReportDescriptor(const std::string&) override {
        return SimHidReportDescriptor(kHidReportData);
    }
    std::unique_ptr<IHidConnection> Open(const std::string&, HidOpenError* error) override {
        *error = HidOpenError::None;
        auto first = std::make_shared<bool>(true);
        return std::make_unique<Connection>(
            [delay = delay_, outcome = outcome_, first](const uint8_t*, size_t length) {
                if (*first) {
                    *first = false;
                    std::this_thread::sleep_for(delay);
                    return outcome;
                }
                return static_cast<int>(length);
            });
    }

  private:
    class Connection final : public IHidConnection {
      public:
        explicit Connection(ReportWriter::WriteCall call) : writer_(std::move(call)) {}
        int WaitWritable(int waitMs) override { return writer_.WaitIdle(waitMs) ? 1 : 0; }
        int Write(const uint8_t* report, size_t length, int waitMs) override {
            return writer_.Write(report, length, waitMs);
        }
        int SettleWrite(const uint8_t* report, size_t length, int waitMs) override {
            return writer_.Settle(report, length, waitMs);
        }
        int Read(uint8_t*, size_t, int waitMs) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return 0;
        }

      private:
        ReportWriter writer_;
    };

    std::chrono::milliseconds delay_;
    int outcome_;
};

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
