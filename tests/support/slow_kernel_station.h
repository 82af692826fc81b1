#pragma once

// A station on USB whose kernel write of the first report returns `outcome` only after `delay`,
// as usbhid's does while the device does not take the report; later reports go at once and
// nothing is ever read back.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hid_backend.h"
#include "report_writer.h"
#include "sim_hid_station.h"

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

// The two endings of a first report the kernel holds, for a device whose second is
// kKernelHoldSecond and whose wait for the kernel is bounded by kKernelHoldBound: still held when
// the exchange ends (it may yet reach the station), or let go within the bound and never answered
// (a plain time-out).
inline constexpr std::chrono::milliseconds kKernelHoldSecond{100};
inline constexpr std::chrono::milliseconds kKernelHoldBound{300};
struct KernelHoldCase {
    const char* name;
    std::chrono::milliseconds kernelDelay;
    bool mayStillArrive;
};
inline constexpr KernelHoldCase kKernelHoldCases[] = {
    {"still in the kernel", std::chrono::milliseconds(1500), true},
    {"taken within the bound, never answered", std::chrono::milliseconds(250), false},
};
// What a failure line adds to the time-out while the report may still arrive.
inline constexpr char kMayStillReach[] = "; the report may still reach the station";
