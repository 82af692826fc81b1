#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The station's USB identity.
inline constexpr uint16_t kStationVendorId = 0x9966;
inline constexpr uint16_t kStationProductId = 0xAA88;
// Every report, both ways: the report id (always 0) and 64 data bytes.
inline constexpr int kHidReportLength = 65;
inline constexpr int kHidReportData = 64;
// The udev rule file that lets the logged-in user open the station (packaging/udev).
inline constexpr const char* kStationUdevRule = "70-zr-tool-station.rules";

struct HidDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string path;
};

// One opened HID device. Calls come from one thread at a time (the link worker); the object
// may be released from another thread once no call runs.
class IHidConnection {
  public:
    virtual ~IHidConnection() = default;
    // Waits at most waitMs until the device can take a report. Returns 1 when it can, 0 when it
    // cannot yet, or -1 when the wait failed (the device went away).
    virtual int WaitWritable(int waitMs) = 0;
    // Writes one whole report within about waitMs; called once WaitWritable said yes. Returns the
    // bytes written, 0 when the device took nothing in that time (the same report may be offered
    // again, and is not sent twice), or -1 when the write failed.
    virtual int Write(const uint8_t* report, size_t length, int waitMs) = 0;
    // After a Write of this report gave 0: waits at most waitMs for the kernel to let it go.
    // Returns 1 when it reached the device, 0 when it did not (never handed over, or the kernel
    // gave up on it), -1 when it is still in the kernel. A device whose writes never stay in the
    // kernel has nothing to wait for.
    virtual int SettleWrite(const uint8_t* report, size_t length, int waitMs) {
        (void)report;
        (void)length;
        (void)waitMs;
        return 0;
    }
    // Reads one report into `report`, waiting at most waitMs. Returns its length, 0 when none
    // came in that time, or -1 when the read failed (the device went away).
    virtual int Read(uint8_t* report, size_t room, int waitMs) = 0;
};

enum class HidOpenError {
    None,
    NoPermission,  // the device is there but this user may not open it
    Failed,        // any other reason
};

// Enumeration and opening of HID devices: hidapi on the machine, the simulator in tests.
class IHidBackend {
  public:
    virtual ~IHidBackend() = default;
    // The present HID device interfaces, in the system's order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // The device's report descriptor; empty when it cannot be read.
    virtual std::vector<uint8_t> ReportDescriptor(const std::string& path) = 0;
    // Opens the device for reading and writing; nullptr with the reason on failure.
    virtual std::unique_ptr<IHidConnection> Open(const std::string& path, HidOpenError* error) = 0;
};
