#pragma once

#include <QString>

#include <set>

#include "gateway_config.h"

// What a reload must tell the broker. A gateway on the new configuration takes over from the
// old one without a farewell, so the retained "online" of every kept station stays as it is;
// only what the new configuration no longer serves is published "offline".

// The retained availability topics a configuration serves: every station's and the gateway's
// own state.
std::set<QString> AvailabilityTopicsOf(const GatewayConfig& config);

// True when both configurations publish to the same broker, where the retained state of the
// old one is seen by the same dashboards.
bool SameBroker(const BrokerConfig& a, const BrokerConfig& b);

// The availability topics `current` serves and `next` does not.
std::set<QString> TopicsLeftBehind(const GatewayConfig& current, const GatewayConfig& next);

// The Home Assistant discovery config topics `current` publishes and `next` does not: an empty
// retained message on each removes the dropped station's entities from the dashboard.
std::set<QString> DiscoveryTopicsLeftBehind(const GatewayConfig& current,
                                            const GatewayConfig& next);
