#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hid_monitor.h"

// Where the monitor's notifications come from: udev's netlink monitor of the hidraw subsystem
// on the machine, a fake in tests.
class IHidEventSource {
  public:
    virtual ~IHidEventSource() = default;
    // Becomes readable when a notification waits.
    virtual int Descriptor() const = 0;
    // The waiting notification, when it is a HID device that came or went.
    virtual std::optional<HidDeviceEvent> Receive() = 0;
    // The HID devices present now, as arrivals; nullopt when the source cannot tell.
    virtual std::optional<std::vector<HidDeviceEvent>> Present() { return std::nullopt; }
    // Why no notification may come although the source is open (no udev daemon runs); empty
    // when nothing stands in the way.
    virtual std::string Caveat() const { return {}; }
};

// Opens a source; nullptr, with the reason in *error, when it cannot.
using HidEventSourceOpener = std::function<std::unique_ptr<IHidEventSource>(std::string* error)>;

// udev's monitor of hidraw devices. The ids come from the device's system path, which still
// names them when the device is gone.
std::unique_ptr<IHidEventSource> OpenUdevHidSource(std::string* error);

// Arrival and removal of hidraw devices, on a thread of its own. A source that comes with a
// caveat (no udev daemon) is told to the problem listener. After a restart, the devices that came
// or went while no source listened are reported as arrivals and removals.
class UdevHidMonitor final : public IHidMonitor {
  public:
    static constexpr std::chrono::milliseconds kRestartPause{1000};

    // restartPause: how long a failed source rests before it is opened again.
    explicit UdevHidMonitor(HidEventSourceOpener open = OpenUdevHidSource,
                            std::chrono::milliseconds restartPause = kRestartPause);
    ~UdevHidMonitor() override;
    UdevHidMonitor(const UdevHidMonitor&) = delete;
    UdevHidMonitor& operator=(const UdevHidMonitor&) = delete;

    void SetProblemListener(ProblemListener listener) override;
    bool Start(Listener listener) override;
    void Stop() override;

  private:
    void Run();
    // Waits restartPause_; false when Stop asked the monitor to end meanwhile.
    bool Rest();
    // Keeps track of what is plugged in, from every event the listener is told.
    void Tell(const HidDeviceEvent& event);
    // Compares the present devices with those known and tells the difference.
    void Rescan();
    void TellCaveat();

    HidEventSourceOpener open_;
    std::chrono::milliseconds restartPause_;
    Listener listener_;
    ProblemListener problemListener_;
    std::unique_ptr<IHidEventSource> source_;      // used by the monitor's thread while it runs
    std::map<std::string, HidDeviceEvent> known_;  // by path; the monitor's thread only
    std::string toldCaveat_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};
