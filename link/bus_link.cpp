/*
 * Picks the link class for a transport kind and constructs it without opening it; the caller does
 * that through IBusLink::Open.
 */
#include "bus_link.h"

#include "hidapi_backend.h"
#include "serial_bus_link.h"
#include "udp_bus_link.h"
#include "usb_bus_link.h"

// Passes no HID backend, which makes the other overload create a HidapiBackend for USB.
std::unique_ptr<IBusLink> MakeBusLink(TransportKind kind, const QString& port, uint16_t localPort,
                                      QString* error) {
    return MakeBusLink(kind, port, localPort, nullptr, error);
}

std::unique_ptr<IBusLink> MakeBusLink(TransportKind kind, const QString& port, uint16_t localPort,
                                      std::shared_ptr<IHidBackend> hid, QString* error) {
    QString why;
    // A case either returns its link or leaves the reason in `why` and breaks to the shared
    // failure exit.
    switch (kind) {
        case TransportKind::Rs232:
            return std::make_unique<SerialBusLink>(port);
        case TransportKind::Usb:
            return std::make_unique<UsbBusLink>(
                hid ? std::move(hid) : std::make_shared<HidapiBackend>(), port);
        case TransportKind::Ethernet:
            if (const std::optional<UdpEndpoint> station = ParseUdpBusAddress(port, &why)) {
                return std::make_unique<UdpBusLink>(*station, localPort);
            }
            break;
        case TransportKind::EthernetUdp:
            why = QStringLiteral("a broadcast link gets no replies and cannot be polled");
            break;
    }
    // Callers may pass null when they do not need the reason.
    if (error != nullptr) {
        *error = why;
    }
    return nullptr;
}
