/*
 * Compares two configurations by the topics they yield, not field by field, so a changed prefix or
 * client id needs no case of its own. The functions only compute sets; publishing is left to the
 * caller.
 */
#include "config_reload.h"

#include <algorithm>
#include <iterator>

#include "gateway_topics.h"
#include "ha_discovery.h"

std::set<QString> AvailabilityTopicsOf(const GatewayConfig& config) {
    const QString& prefix = config.broker.topicPrefix;
    // The gateway's own state is always in, so the set is not empty even without buses.
    std::set<QString> topics{GatewayStateTopic(prefix, config.broker.clientId)};
    for (const BusConfig& bus : config.buses) {
        for (const StationConfig& station : bus.stations) {
            topics.insert(AvailabilityTopic(prefix, bus.name, station.address));
        }
    }
    return topics;
}

bool SameBroker(const BrokerConfig& a, const BrokerConfig& b) {
    // Host names are not resolved: "localhost" and "127.0.0.1" count as two brokers, which
    // costs only a farewell the old broker did not strictly need.
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port;
}

std::set<QString> TopicsLeftBehind(const GatewayConfig& current, const GatewayConfig& next) {
    const std::set<QString> before = AvailabilityTopicsOf(current);
    const std::set<QString> after = AvailabilityTopicsOf(next);
    std::set<QString> left;
    // Needs both ranges sorted alike, which std::set gives. From {a, b, c} and {a, c, d} only b is
    // left; d is new and does not count.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(left, left.end()));
    return left;
}

std::set<QString> DiscoveryTopicsLeftBehind(const GatewayConfig& current,
                                            const GatewayConfig& next) {
    std::set<QString> left;
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(current)) {
        left.insert(m.topic);
    }
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(next)) {
        // Erasing an absent topic does nothing, so stations new in `next` need no check.
        left.erase(m.topic);
    }
    return left;
}
