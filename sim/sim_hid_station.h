#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid_backend.h"
#include "hid_monitor.h"
#include "sim_bus.h"

// The report descriptor of a vendor-defined device with 64-byte input reports and output
// reports of outputDataBytes (no report ids), as the station declares it with 64.
std::vector<uint8_t> SimHidReportDescriptor(int outputDataBytes);

// A station bus plugged in over USB, served in this process behind the HID backend and the
// device monitor: output reports carry request frames to the bus, the replies come back as
// 64-byte input reports with id 0, the last one padded with zeros. Plug() and Unplug() report
// arrival and removal to the monitor's listener. All calls are thread-safe.
class SimHidStation final : public IHidBackend, public IHidMonitor {
  public:
    static constexpr const char* kDefaultPath = "sim-hidraw0";

    explicit SimHidStation(SimBus& bus, std::string path = kDefaultPath);
    ~SimHidStation() override;
    SimHidStation(const SimHidStation&) = delete;
    SimHidStation& operator=(const SimHidStation&) = delete;

    // IHidBackend
    std::vector<HidDeviceInfo> Enumerate() override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override;
    std::unique_ptr<IHidConnection> Open(const std::string& path, HidOpenError* error) override;

    // IHidMonitor
    bool Start(Listener listener) override;
    void Stop() override;

    // Plugs the station in or pulls it out; an open connection to it then fails.
    void Plug();
    void Unplug();
    bool IsPlugged() const;
    // Reports another device's arrival or removal (it never enumerates).
    void AnnounceOther(HidDeviceEvent event);

    // Ways the device can differ from a good station; set them before it is opened.
    void SetIds(uint16_t vendorId, uint16_t productId);
    void SetOutputReportLength(int bytesWithId);
    void SetPermissionDenied(bool denied);
    // A device listed before the station, with other ids.
    void AddOtherDevice(HidDeviceInfo info);

    // The device takes `reports` more output reports and then no more, until called again;
    // a negative count takes every report.
    void StallWritesAfter(int reports);
    // Queues an input report as it is, whatever its id and length; one shorter than the
    // descriptor's is dropped, as the kernel does.
    void QueueInputReport(std::vector<uint8_t> report);
    // Every output report taken so far.
    std::vector<std::vector<uint8_t>> OutputReports() const;
    int OpenCount() const;
    // Reads and writes the device has been asked for, whether or not they moved a report.
    int ReadCalls() const;
    int WriteCalls() const;
    // Waits for the device to take a report, whether or not it could.
    int WriteWaits() const;

    const std::string& path() const { return path_; }

  private:
    struct State;
    class Connection;
    void Announce(const HidDeviceEvent& event);

    SimBus& bus_;
    const std::string path_;
    std::shared_ptr<State> state_;
    std::mutex listenerLock_;  // held while the listener runs, so Stop() waits for it
    Listener listener_;
};
