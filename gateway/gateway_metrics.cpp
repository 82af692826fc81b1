/*
 * Keeps count of a bus's polling rounds and turns a snapshot of the gateway's figures into one
 * compact JSON object, with the buses nested by name.
 */
#include "gateway_metrics.h"

#include <QJsonDocument>
#include <QJsonObject>

void RoundStats::Record(qint64 roundMs, int intervalMs) {
    lastRoundMs = roundMs;
    ++rounds;
    // A round that takes exactly the interval is no overrun: at 1000 ms, 1000 does not count and
    // 1001 does.
    if (roundMs > intervalMs) {
        ++overruns;
    }
}

QByteArray GatewayMetricsJson(const GatewayMetrics& metrics) {
    QJsonObject buses;
    for (const BusMetrics& bus : metrics.buses) {
        QJsonObject b;
        // null until the bus has finished a round: a dashboard tells "not yet" from 0 ms.
        b[QStringLiteral("round_ms")] =
            bus.rounds.lastRoundMs < 0 ? QJsonValue() : QJsonValue(bus.rounds.lastRoundMs);
        b[QStringLiteral("rounds")] = bus.rounds.rounds;
        b[QStringLiteral("overruns")] = bus.rounds.overruns;
        // Cast because QJsonValue has no constructor for unsigned types.
        b[QStringLiteral("command_queue")] = static_cast<qint64>(bus.commandQueue);
        b[QStringLiteral("silent_stations")] = bus.silentStations;
        buses[bus.name] = b;
    }
    QJsonObject o;
    o[QStringLiteral("version")] = metrics.version;
    o[QStringLiteral("started")] = metrics.started.toUTC().toString(Qt::ISODate);
    o[QStringLiteral("broker_reconnects")] = static_cast<qint64>(metrics.brokerReconnects);
    o[QStringLiteral("publish_backlog")] = static_cast<qint64>(metrics.publishBacklog);
    o[QStringLiteral("buses")] = buses;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString GatewayVersion() {
    // The macro has to expand to a string literal, as QStringLiteral accepts nothing else.
    return QStringLiteral(ZR_GATEWAY_VERSION);
}
