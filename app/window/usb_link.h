#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "hid_backend.h"
#include "hid_device.h"
#include "hid_monitor.h"
#include "hid_transport.h"

// The console's USB connection: the station's HID device with its transport, opened by the
// Open button or by the station's arrival while "USB" is selected, closed by the Close button,
// its removal or the shut-down. Lives on the window thread; device events are brought there.
class UsbLink : public QObject {
    Q_OBJECT

  public:
    // The udev rule that gives the logged-in user access to the station.
    static constexpr const char* kUdevRuleName = kStationUdevRule;
    static constexpr std::chrono::milliseconds kShutDownPause{500};

    // nullptr backend: hidapi; nullptr monitor: udev.
    UsbLink(std::shared_ptr<IHidBackend> backend, std::shared_ptr<IHidMonitor> monitor,
            QObject* parent = nullptr);
    ~UsbLink() override;

    ITransport& transport() { return transport_; }
    HidDevice& device() { return device_; }

    // Finds and opens the station. When it is there but may not be opened, the message sink
    // is told so; a station that is simply absent fails silently.
    bool Open();
    void Close();
    bool IsOpen() const { return device_.IsOpen(); }
    // At shut-down: ends a waiting read or write, gives it the pause, then closes.
    void ShutDown(std::chrono::milliseconds pause = kShutDownPause);

    // Starts following arrivals and removals. usbSelected tells whether "USB" is the selected
    // interface; showMessage puts a text into the message line; reportError writes to the error
    // log (a failure of the notifications, which then restart). False without notifications.
    bool WatchDevices(std::function<bool()> usbSelected,
                      std::function<void(const QString&)> showMessage,
                      std::function<void(const QString&)> reportError = {});
    // One arrival or removal, on the window thread.
    void OnDeviceChange(const HidDeviceEvent& event);

    // The message line's text for a station that may not be opened.
    static QString NoPermissionText(const QString& path);

  private:
    std::shared_ptr<IHidBackend> backend_;
    std::shared_ptr<IHidMonitor> monitor_;
    HidDevice device_;
    HidTransport transport_;
    std::function<bool()> usbSelected_;
    std::function<void(const QString&)> showMessage_;
    std::function<void(const QString&)> reportError_;
};
