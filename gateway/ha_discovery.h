#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "gateway_config.h"

// One retained discovery message: the config topic a dashboard reads and its JSON.
struct DiscoveryMessage {
    QString topic;
    QByteArray payload;
};

// Home Assistant MQTT discovery for every configured station, or nothing when discovery is
// off. One device per station; per channel a temperature sensor in Celsius, the displayed run
// status and the on and lock states; the 7640's air flow and pen, the 3310's suction gun. Every
// entity reads a field of the station's status payload and is available only while both the
// gateway and the station are online.
std::vector<DiscoveryMessage> HomeAssistantDiscovery(const GatewayConfig& config);

// The device id of a station: client id, bus and address, as Home Assistant accepts it in a
// topic level (letters, digits, _ and -; anything else becomes _).
QString DiscoveryNodeId(const QString& clientId, const QString& bus, int address);
