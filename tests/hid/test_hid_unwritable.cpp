// A HID device that stops taking reports: the write keeps the exchange's budget and the stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "hid_transport.h"
#include "sim_hid_station.h"

namespace {

using namespace std::chrono_literals;

// How long a report handed to the device anyway stays in the "kernel" before that gives up,
// as hidraw does with a device that takes nothing.
constexpr auto kKernelGivesUp = 300ms;

// A station that takes `writable` reports and then never becomes writable again.
class UnwritableStation final : public IHidBackend {
  public:
    // Shared by the station and its connections through a shared_ptr, so a connection still has
    // its counters if it outlives the station. The mutex guards the fields, because the write runs
    // on another thread than the test's polling.
    struct Counts {
        std::mutex lock;
        // Nothing notifies this: waiting on it is a timed pause that gives up the mutex, so
        // Waits() and StuckWrites() can be called meanwhile.
        std::condition_variable changed;
        int writable = 0;
        int taken = 0;
        int waits = 0;
        int stuckWrites = 0;
    };

    // Set without the lock, since no connection exists yet that could read it.
    explicit UnwritableStation(int writable) { counts_->writable = writable; }

    std::vector<HidDeviceInfo> Enumerate() override {
        return {{kStationVendorId, kStationProductId, "/dev/hidraw-unwritable"}};
    }
    std::vector<uint8_t> ReportDescriptor(const std::string&) override {
        // Describes 64 data bytes per report, the size HidDevice accepts, so the device opens and
        // the test gets as far as writing.
        return SimHidReportDescriptor(kHidReportData);
    }
    std::unique_ptr<IHidConnection> Open(const std::string&, HidOpenError* error) override {
        *error = HidOpenError::None;
        return std::make_unique<Connection>(counts_);
    }

    int Waits() const {
        std::lock_guard lock(counts_->lock);
        return counts_->waits;
    }
    int StuckWrites() const {
        std::lock_guard lock(counts_->lock);
        return counts_->stuckWrites;
    }

  private:
    class Connection final : public IHidConnection {
      public:
        explicit Connection(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}

        // Each call is counted before it is answered. With writable at 1, the first wait succeeds
        // and the second is the one that gets stuck, so Waits() above writable shows that the
        // write has reached the unwritable device.
        int WaitWritable(int waitMs) override {
            std::unique_lock lock(counts_->lock);
            ++counts_->waits;
            if (counts_->taken < counts_->writable) {
                return 1;
            }
            counts_->changed.wait_for(lock, std::chrono::milliseconds(waitMs));
            return 0;
        }

        int Write(const uint8_t*, size_t length, int) override {
            std::unique_lock lock(counts_->lock);
            if (counts_->taken < counts_->writable) {
                ++counts_->taken;
                return static_cast<int>(length);
            }
            // Reached only by a write made although the device takes nothing more, without heeding
            // WaitWritable. It is counted and then holds its caller for 300 ms, whatever time the
            // caller had left.
            ++counts_->stuckWrites;
            counts_->changed.wait_for(lock, kKernelGivesUp);
            return -1;
        }

        // No input ever arrives; the pause keeps a reading caller from spinning.
        int Read(uint8_t*, size_t, int waitMs) override {
            std::unique_lock lock(counts_->lock);
            counts_->changed.wait_for(lock, std::chrono::milliseconds(waitMs));
            return 0;
        }

      private:
        std::shared_ptr<Counts> counts_;
    };

    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

struct UnwritableCase {
    const char* name;
    int writable;      // reports the device takes before it stops
    int payloadBytes;  // frame = payload + 5 bytes
    bool stop;         // stopped while waiting (no time limit) instead of a 1-second budget
    // A budget that runs out gives kTimeout even when a report was taken, while a stop gives the
    // frame bytes taken so far.
    LinkResult expected;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

class HidUnwritableTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(HidUnwritableTest, WriteEndsWithTheTimeOutOrTheStopAndNeverHangsInTheDevice) {
    const UnwritableCase& c = GetParam();
    UnwritableStation station(c.writable);
    HidDevice device(station);
    // The budget of 1 second in the cases becomes 50 ms.
    device.SetSecondLength(50ms);
    ASSERT_TRUE(device.FindAndOpen() && device.StartEvents());
    HidTransport transport(device);
    std::vector<uint8_t> payload(static_cast<size_t>(c.payloadBytes), 'A');
    payload[0] = 1;

    auto write = std::async(std::launch::async, [&] {
        return transport.HidSend(payload.data(), c.payloadBytes, c.stop ? -1 : 1);
    });
    if (c.stop) {
        // Stop once the write waits for the device.
        const auto until = std::chrono::steady_clock::now() + 2s;
        // Up to `writable` waits succeed, so one more means the write is held up. The 2-second
        // bound lets the test go on to its own checks if the write never gets that far.
        while (station.Waits() <= c.writable && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(1ms);
        }
        device.SetStopEvent();
    }
    ASSERT_EQ(write.wait_for(5s), std::future_status::ready) << "the write never ended";
    EXPECT_EQ(write.get(), c.expected);
    // The result alone would not show this: each report has to be offered only after the device
    // was found writable.
    EXPECT_EQ(station.StuckWrites(), 0) << "a report was handed to a device that takes none";
}

// A payload of 4 bytes makes a 9-byte frame, which is one report; 100 bytes make 105, sent as 64 +
// 41. Stopped after the first of these two, the write gives 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, HidUnwritableTest,
    ::testing::Values(
        UnwritableCase{"NothingTakenBudgetRunsOut", 0, 4, false, link_result::kTimeout},
        UnwritableCase{"OneReportTakenBudgetRunsOut", 1, 100, false, link_result::kTimeout},
        UnwritableCase{"NothingTakenStopped", 0, 4, true, 0},
        UnwritableCase{"OneReportTakenStopped", 1, 100, true, kHidReportData}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

}  // namespace
