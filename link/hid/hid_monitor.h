#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A HID device that came or went.
struct HidDeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string path;
};

// Reports HID devices as they are plugged in and out: udev on the machine, the simulator in
// tests. Events may come on any thread.
class IHidMonitor {
  public:
    using Listener = std::function<void(const HidDeviceEvent&)>;
    using ProblemListener = std::function<void(const std::string&)>;
    virtual ~IHidMonitor() = default;
    // Where a failure the monitor recovered from is told (the console's error log); called on
    // any thread. Set before Start. A monitor that cannot fail never calls it.
    virtual void SetProblemListener(ProblemListener listener) { (void)listener; }
    // Starts reporting to `listener`; false when the system's notifications are unavailable.
    virtual bool Start(Listener listener) = 0;
    // Stops reporting; no call to the listener runs or follows once this returns.
    virtual void Stop() = 0;
};
