#pragma once

#include <QString>

#include <memory>

#include "bus_link.h"
#include "gateway_config.h"

// The link of a configured bus, through the link layer's one factory; the reason names the bus.
std::unique_ptr<IBusLink> MakeGatewayBusLink(const BusConfig& bus, QString* error);
