#pragma once

#include <QString>

// Topic names, all under the configured prefix:
//   PREFIX/gateway/CLIENT_ID               "online" / "offline" (the broker's last will)
//   PREFIX/gateway/CLIENT_ID/metrics       rounds, queues and reconnections, JSON
//   PREFIX/BUS/ADDRESS/availability        "online" / "offline"
//   PREFIX/BUS/ADDRESS/CHANNEL/status      decoded status, JSON
//   PREFIX/BUS/ADDRESS/counters            answered and failed exchanges, JSON
//   PREFIX/BUS/ADDRESS/run                 7640: start and end of each profile run, JSON
// and, when commands are enabled, COMMAND_TOPIC/BUS/ADDRESS with its .../result.
inline QString GatewayStateTopic(const QString& prefix, const QString& clientId) {
    return prefix + QStringLiteral("/gateway/") + clientId;
}
inline QString GatewayMetricsTopic(const QString& prefix, const QString& clientId) {
    return GatewayStateTopic(prefix, clientId) + QStringLiteral("/metrics");
}
inline QString StationTopic(const QString& prefix, const QString& bus, int address) {
    return prefix + QLatin1Char('/') + bus + QLatin1Char('/') + QString::number(address);
}
inline QString AvailabilityTopic(const QString& prefix, const QString& bus, int address) {
    return StationTopic(prefix, bus, address) + QStringLiteral("/availability");
}
inline QString StatusTopic(const QString& prefix, const QString& bus, int address, int channel) {
    return StationTopic(prefix, bus, address) + QLatin1Char('/') + QString::number(channel) +
           QStringLiteral("/status");
}
inline QString CountersTopic(const QString& prefix, const QString& bus, int address) {
    return StationTopic(prefix, bus, address) + QStringLiteral("/counters");
}
inline QString RunTopic(const QString& prefix, const QString& bus, int address) {
    return StationTopic(prefix, bus, address) + QStringLiteral("/run");
}
inline QString CommandResultTopic(const QString& commandTopic, const QString& bus, int address) {
    return StationTopic(commandTopic, bus, address) + QStringLiteral("/result");
}

inline const QString kOnline = QStringLiteral("online");
inline const QString kOffline = QStringLiteral("offline");
