#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The rounds of one bus: how long the latest took and how many took longer than the interval.
struct RoundStats {
    qint64 lastRoundMs = -1;  // -1 until the first round is done
    qint64 rounds = 0;
    qint64 overruns = 0;

    void Record(qint64 roundMs, int intervalMs);
};

// What one bus poller reports for the metrics.
struct BusMetrics {
    QString name;
    RoundStats rounds;
    size_t commandQueue = 0;  // commands waiting now
    int silentStations = 0;   // polled less often now: `offline_after` failures in a row
};

struct GatewayMetrics {
    QString version;
    QDateTime started;
    uint64_t brokerReconnects = 0;
    size_t publishBacklog = 0;  // messages waiting for the broker
    std::vector<BusMetrics> buses;
};

// The metrics topic's JSON payload.
QByteArray GatewayMetricsJson(const GatewayMetrics& metrics);

// The project's version, as the console shows it.
QString GatewayVersion();
