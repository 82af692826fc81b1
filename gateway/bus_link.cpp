#include "bus_link.h"

#include "serial_bus_link.h"

std::unique_ptr<IBusLink> MakeBusLink(const BusConfig& bus, QString* error) {
    switch (bus.kind) {
        case TransportKind::Rs232:
            return std::make_unique<SerialBusLink>(bus.port);
        case TransportKind::Usb:
        case TransportKind::Ethernet:
        case TransportKind::EthernetUdp:
            break;
    }
    if (error != nullptr) {
        *error = QStringLiteral("bus '%1': this build has no %2 link yet")
                     .arg(bus.name, bus.kind == TransportKind::Usb ? QStringLiteral("usb")
                                                                   : QStringLiteral("udp"));
    }
    return nullptr;
}
