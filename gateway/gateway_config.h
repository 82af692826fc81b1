#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

#include "model_table.h"
#include "station_model.h"
#include "transport.h"

// One station the gateway polls: its model and its address on the bus.
struct StationConfig {
    StationModel model = StationModel::Da3480;
    int modelNumber = 3480;  // 3310, 3420, 3480 or 7640
    int address = 0;
};

// One bus: a name used in the topics, the link kind and where it is. `port` is what the kind
// needs to find its line: a device path for serial, the HID device's path or "auto" for USB,
// HOST:PORT of the station for UDP.
struct BusConfig {
    QString name;
    TransportKind kind = TransportKind::Rs232;
    QString port;
    int localPort = 7500;  // UDP: where the replies are awaited
    std::vector<StationConfig> stations;
};

struct BrokerConfig {
    QString host = QStringLiteral("127.0.0.1");
    int port = 1883;
    QString clientId = QStringLiteral("zr_gateway");
    QString topicPrefix = QStringLiteral("zr");
    int keepAliveSeconds = 30;
    // Back-off between attempts to reach the broker: doubles from the first to the last.
    int retryMinMs = 1000;
    int retryMaxMs = 30000;
    QString username;
    QString password;
    // TLS is on when a CA file or folder is named.
    QString tlsCaFile;
    QString tlsCaPath;
    QString tlsCertFile;
    QString tlsKeyFile;
    bool UsesTls() const { return !tlsCaFile.isEmpty() || !tlsCaPath.isEmpty(); }
};

// Commands from the broker: none unless a topic and at least one allowed code are named.
struct CommandConfig {
    QString topic;
    QStringList allowedCodes;  // "C51", "C21", ...: C + family + sub-code
    // A command older than this (by its "issued" time) is refused: a late copy from a bridge
    // or a session queue must not act.
    int maxAgeSeconds = 10;
    // A bare command text without id or time: it cannot be told from a replayed copy.
    bool allowPlain = false;
    bool Enabled() const { return !topic.isEmpty() && !allowedCodes.isEmpty(); }
};

// Home Assistant MQTT discovery: off unless the file asks for it.
struct DiscoveryConfig {
    bool homeAssistant = false;
    QString prefix = QStringLiteral("homeassistant");
};

// The longest reply time-out of one exchange. A stop takes the exchange a bus is in (its request
// and its reply, each up to the time-out) and the farewell wait: 2 x 10 + 1 s, inside the
// unit's TimeoutStopSec=30.
inline constexpr int kMaxTimeoutSeconds = 10;

struct GatewayConfig {
    std::vector<BusConfig> buses;
    BrokerConfig broker;
    CommandConfig commands;
    DiscoveryConfig discovery;
    int intervalMs = 1000;   // one round of status queries per bus
    int timeoutSeconds = 1;  // reply time-out of one exchange
    int offlineAfter = 2;    // failed exchanges in a row before a station counts as offline
    int reopenMs = 2000;     // pause between attempts to reopen a bus that went away
    int metricsMs = 10000;   // between two publications of the gateway's metrics; 0 none
};

// The file's text parsed, or a message naming the line that is wrong. `lines`: where each
// key was given ("broker.tls_key" -> 12), for checks made after the parse.
struct ConfigResult {
    std::optional<GatewayConfig> config;
    QString error;
    std::map<QString, int> lines;
};

// Environment variables that supply the broker's credentials, overriding the file, so that
// secrets can stay out of it.
inline constexpr char kEnvUsername[] = "ZR_GATEWAY_USERNAME";
inline constexpr char kEnvPassword[] = "ZR_GATEWAY_PASSWORD";

ConfigResult ParseGatewayConfig(const QString& text, const QProcessEnvironment& environment);
// The file parsed and the files it names (TLS) checked: each exists and can be read.
ConfigResult LoadGatewayConfig(const QString& path, const QProcessEnvironment& environment);
