#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "hid_backend.h"
#include "link_result.h"

// The station's HID device: found by its ids, opened for report I/O, written and read in
// 65-byte reports. Opening and closing run on the window thread, reads and writes on the link
// worker; a stop request ends a waiting read or write, which wait in short slices for it.
class HidDevice {
  public:
    // Why the last FindAndOpen failed.
    enum class OpenFailure { None, NotFound, ReportLength, NoPermission, OpenFailed };

    static constexpr std::chrono::milliseconds kWaitSlice{10};
    // How long a report the kernel still holds when the write's time is up is waited for: usbhid
    // gives a device 5 s to take an output report, then cancels it.
    static constexpr std::chrono::milliseconds kKernelWriteBound{6000};

    explicit HidDevice(IHidBackend& backend);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Looks for the station among the present HID devices and opens it. A device with the
    // station's ids whose output report is not 65 bytes ends the search without success.
    bool FindAndOpen();
    // Makes the device ready for I/O; true, after which it counts as open.
    bool StartEvents();
    // Releases the device; a read or write waiting on it ends.
    void CloseDevice();
    bool IsOpen() const;

    // Ends the read or write that is waiting now (the stop event); one that starts later resets it.
    void SetStopEvent();

    // Writes n bytes as reports of 64 data bytes each. Returns the bytes written, or -1 time-out,
    // -2 a report not written whole, -3 the wait failed (device closed meanwhile), -4 the write
    // could not be started. A stop returns the bytes of the reports written before.
    // timeoutSeconds -1 (or any negative value) waits without limit. A report still in the
    // kernel when the time is up is waited for up to kKernelWriteBound: taken, the write goes on;
    // not taken, the time-out; still there, the time-out and WriteLeftInKernel(). A stop or a
    // close ends that wait as they end any other.
    LinkResult WriteReports(const uint8_t* bytes, int n, int timeoutSeconds);
    // Reads one report and copies its 64 data bytes to destination. Returns 64, or -1 time-out,
    // -2 wrong report id or size, -3 stopped, -4 the wait failed (device closed meanwhile),
    // -5 the read could not be started.
    LinkResult ReadReport(uint8_t* destination, int timeoutSeconds);
    // The same, waiting at most `wait` (the rest of an exchange's time-out).
    LinkResult ReadReportWithin(uint8_t* destination, std::chrono::milliseconds wait);
    std::chrono::milliseconds SecondLength() const { return second_; }

    // Drops the input reports already waiting (a reply that came after its exchange gave up),
    // without waiting for more. Returns how many went.
    int DiscardWaitingReports();

    OpenFailure lastOpenFailure() const;
    // Path of the device the last FindAndOpen looked at closest (the station's, when it was seen).
    std::string lastOpenPath() const;

    // True when the last write ended while its report was still in the kernel after the bound:
    // the station may still get it.
    bool WriteLeftInKernel() const { return leftInKernel_; }

    // Length of one time-out second; tests shorten it.
    void SetSecondLength(std::chrono::milliseconds second) { second_ = second; }
    void SetKernelWriteBound(std::chrono::milliseconds bound) { kernelWriteBound_ = bound; }

  private:
    struct Held {
        std::shared_ptr<IHidConnection> connection;
        uint64_t generation = 0;
    };
    LinkResult ReadReportUntil(uint8_t* destination, bool limited,
                               std::chrono::steady_clock::time_point deadline);
    Held Hold() const;
    bool StillHeld(const Held& held) const;
    // How long the next wait may last: a slice, or less when the deadline is nearer.
    std::chrono::milliseconds SliceFor(std::chrono::steady_clock::time_point deadline,
                                       bool limited) const;

    IHidBackend& backend_;
    mutable std::mutex lock_;  // guards connection_, opened_, generation_ and the failure
    std::shared_ptr<IHidConnection> connection_;
    bool opened_ = false;
    uint64_t generation_ = 0;
    OpenFailure lastFailure_ = OpenFailure::None;
    std::string lastPath_;
    std::atomic<bool> stopEvent_{false};  // auto-reset: each read and write clears it first
    std::chrono::milliseconds second_{1000};
    std::chrono::milliseconds kernelWriteBound_{kKernelWriteBound};
    std::atomic<bool> leftInKernel_{false};
};
