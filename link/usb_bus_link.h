#pragma once

#include <QString>

#include <memory>

#include "bus_link.h"
#include "hid_backend.h"
#include "hid_device.h"
#include "hid_transport.h"

// The `port` of a USB bus that takes the first station found.
inline const QString kUsbFirstStation = QStringLiteral("auto");

// Why the device's last FindAndOpen failed, in words; `port` as UsbBusLink takes it (empty or
// "auto": the first station found).
QString HidOpenFailureText(const HidDevice& device, const QString& port);

// A bus on the station's USB HID device, with the console's device and transport: the device
// named by its path, or the first station found ("auto"). A device that fails a read or write
// (it was pulled out) closes the link; Open finds it again once it is back.
class UsbBusLink final : public IBusLink {
  public:
    UsbBusLink(std::shared_ptr<IHidBackend> backend, QString port);
    ~UsbBusLink() override;

    bool Open(QString* error) override;
    void Close() override;
    bool IsOpen() const override { return device_.IsOpen(); }
    ITransport& Transport() override { return watched_; }

    // The device itself; tests shorten its second.
    HidDevice& Device() { return device_; }

  private:
    class Chosen;

    // The transport's steps; a device that failed one is closed after it.
    class Watched final : public ITransport {
      public:
        explicit Watched(UsbBusLink& link) : link_(link) {}
        LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override;
        LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;
        LinkResult ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                 uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;
        bool RequestMayStillArrive() const override {
            return link_.transport_.RequestMayStillArrive();
        }

      private:
        LinkResult CloseIfGone(LinkResult r);
        UsbBusLink& link_;
    };

    QString port_;
    std::unique_ptr<Chosen> chosen_;  // the backend, narrowed to the named device
    HidDevice device_;
    HidTransport transport_{device_};
    Watched watched_{*this};
};
