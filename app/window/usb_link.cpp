/*
 * Keeps the station's HID device open or closed as the window and the device notifications ask.
 * The monitor's callbacks only queue a call to this object's thread, where OnDeviceChange filters
 * by station id and selected interface and then opens or closes the device. The transport wraps
 * one device object for the link's whole life, so a reference to it stays valid across openings.
 */
#include "usb_link.h"

#include <QMetaObject>
#include <thread>

#include "hidapi_backend.h"
#include "udev_monitor.h"

namespace {

std::shared_ptr<IHidBackend> OrHidapi(std::shared_ptr<IHidBackend> backend) {
    return backend ? std::move(backend) : std::make_shared<HidapiBackend>();
}

std::shared_ptr<IHidMonitor> OrUdev(std::shared_ptr<IHidMonitor> monitor) {
    return monitor ? std::move(monitor) : std::make_shared<UdevHidMonitor>();
}

}  // namespace

// The device takes a reference to the backend and the transport one to the device, so the members
// must stay declared in that order.
UsbLink::UsbLink(std::shared_ptr<IHidBackend> backend, std::shared_ptr<IHidMonitor> monitor,
                 QObject* parent)
    : QObject(parent),
      backend_(OrHidapi(std::move(backend))),
      monitor_(OrUdev(std::move(monitor))),
      device_(*backend_),
      transport_(device_) {}

UsbLink::~UsbLink() {
    // No event may reach this object once it is gone.
    monitor_->Stop();
    device_.CloseDevice();
}

bool UsbLink::Open() {
    if (device_.FindAndOpen() && device_.StartEvents()) {
        return true;
    }
    // showMessage_ is empty until WatchDevices has run, so a refusal before that only returns
    // false.
    if (device_.lastOpenFailure() == HidDevice::OpenFailure::NoPermission && showMessage_) {
        showMessage_(NoPermissionText(QString::fromStdString(device_.lastOpenPath())));
    }
    return false;
}

void UsbLink::Close() {
    device_.CloseDevice();
}

void UsbLink::ShutDown(std::chrono::milliseconds pause) {
    // A closed device skips the pause, so a shut-down without USB does not wait.
    if (!device_.IsOpen()) {
        return;
    }
    device_.SetStopEvent();
    std::this_thread::sleep_for(pause);
    device_.CloseDevice();
}

bool UsbLink::WatchDevices(std::function<bool()> usbSelected,
                           std::function<void(const QString&)> showMessage,
                           std::function<void(const QString&)> reportError) {
    // Stored before the monitor starts, because the queued handlers read them.
    usbSelected_ = std::move(usbSelected);
    showMessage_ = std::move(showMessage);
    reportError_ = std::move(reportError);
    // The monitor stops before this object goes, and a queued call dies with its context.
    monitor_->SetProblemListener([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (reportError_) {
                    reportError_(QString::fromStdString(text));
                }
            },
            Qt::QueuedConnection);
    });
    return monitor_->Start([this](const HidDeviceEvent& event) {
        QMetaObject::invokeMethod(
            this, [this, event] { OnDeviceChange(event); }, Qt::QueuedConnection);
    });
}

void UsbLink::OnDeviceChange(const HidDeviceEvent& event) {
    if (event.vendorId != kStationVendorId || event.productId != kStationProductId) {
        return;
    }
    // With another interface selected, arrivals and removals are both ignored.
    if (!usbSelected_ || !usbSelected_()) {
        return;
    }
    // The button and the connection state stay as they are: a station plugged in again works
    // under "Close", and a removal shows at the next exchange.
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        Open();
    } else if (device_.IsOpen()) {
        device_.CloseDevice();
    }
}

QString UsbLink::NoPermissionText(const QString& path) {
    return QStringLiteral(
               "USB station found at %1, but this user may not open it: install the udev rule "
               "%2 (see docs/usb.md)")
        .arg(path, QLatin1String(kUdevRuleName));
}
