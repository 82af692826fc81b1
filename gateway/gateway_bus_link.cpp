/*
 * Builds a bus's link through MakeBusLink and, when none comes back, puts the bus's name before
 * the reason.
 */
#include "gateway_bus_link.h"

std::unique_ptr<IBusLink> MakeGatewayBusLink(const BusConfig& bus, QString* error) {
    QString why;
    std::unique_ptr<IBusLink> link =
        MakeBusLink(bus.kind, bus.port, static_cast<uint16_t>(bus.localPort), &why);
    if (!link && error != nullptr) {
        *error = QStringLiteral("bus '%1': %2").arg(bus.name, why);
    }
    return link;
}
