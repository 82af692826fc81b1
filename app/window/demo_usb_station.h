#pragma once

#include <memory>

class IHidBackend;
class IHidMonitor;
class SimBus;
class SimHidStation;

// The console's simulated station on USB: one station of the model at address 0, plugged in
// from the start, served in this process behind the HID backend and the device monitor.
class DemoUsbStation {
  public:
    // False for a model the simulator does not know.
    static bool IsKnownModel(int model);

    explicit DemoUsbStation(int model);
    ~DemoUsbStation();
    DemoUsbStation(const DemoUsbStation&) = delete;
    DemoUsbStation& operator=(const DemoUsbStation&) = delete;

    std::shared_ptr<IHidBackend> Backend() const;
    std::shared_ptr<IHidMonitor> Monitor() const;
    SimHidStation& station() { return *station_; }

  private:
    std::unique_ptr<SimBus> bus_;
    std::shared_ptr<SimHidStation> station_;
};
