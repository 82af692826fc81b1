#pragma once

#include <mutex>
#include <thread>

#include "hid_monitor.h"

struct udev;
struct udev_monitor;

// Arrival and removal of hidraw devices, from udev, on a thread of its own. The ids come from
// the device's system path, which still names them when the device is gone.
class UdevHidMonitor final : public IHidMonitor {
  public:
    UdevHidMonitor() = default;
    ~UdevHidMonitor() override;
    UdevHidMonitor(const UdevHidMonitor&) = delete;
    UdevHidMonitor& operator=(const UdevHidMonitor&) = delete;

    bool Start(Listener listener) override;
    void Stop() override;

  private:
    void Run();

    Listener listener_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};
