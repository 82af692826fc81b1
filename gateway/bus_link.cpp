/*
 * Builds the link object that matches a bus's configured kind, and leads each refusal through one
 * exit that puts the bus's name in front of the reason.
 */
#include "bus_link.h"

#include "hidapi_backend.h"
#include "serial_bus_link.h"
#include "udp_bus_link.h"
#include "usb_bus_link.h"

std::unique_ptr<IBusLink> MakeBusLink(const BusConfig& bus, QString* error) {
    QString why;
    switch (bus.kind) {
        case TransportKind::Rs232:
            return std::make_unique<SerialBusLink>(bus.port);
        case TransportKind::Usb:
            return std::make_unique<UsbBusLink>(std::make_shared<HidapiBackend>(), bus.port);
        case TransportKind::Ethernet:
            if (const std::optional<UdpEndpoint> station = ParseUdpBusAddress(bus.port, &why)) {
                return std::make_unique<UdpBusLink>(*station, static_cast<uint16_t>(bus.localPort));
            }
            // The address parser was given &why to fill, so the shared exit below reports its
            // reason.
            break;
        case TransportKind::EthernetUdp:
            why = QStringLiteral("a broadcast link gets no replies and cannot be polled");
            break;
    }
    if (error != nullptr) {
        *error = QStringLiteral("bus '%1': %2").arg(bus.name, why);
    }
    return nullptr;
}
