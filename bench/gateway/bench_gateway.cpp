// 64 simulated stations on four pseudo-terminal buses, polled once a second by the zr_gateway
// program, which publishes to a Mosquitto broker on a free loopback port. Measures the CPU time
// of the gateway process alone (the stations and the broker run in other processes or threads)
// and the messages per second a subscriber receives.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "broker_fixture.h"
#include "simulated_buses.h"

namespace {

constexpr int kBuses = 4;
constexpr int kStationsPerBus = 16;
constexpr int kModels[] = {3480, 3420, 3310, 7640};

// User plus system CPU seconds of a process, from /proc.
std::optional<double> CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;  // utime, stime
}

QString ConfigText(const std::vector<BusConfig>& buses, int port) {
    QString text = QStringLiteral(
                       "interval_ms = 1000\n[broker]\nport = %1\nclient_id = bench\n"
                       "topic_prefix = bench\n")
                       .arg(port);
    for (const BusConfig& bus : buses) {
        text += QStringLiteral("[bus %1]\nport = %2\nstations = ").arg(bus.name, bus.port);
        QStringList stations;
        for (const StationConfig& s : bus.stations) {
            stations << QStringLiteral("%1:%2").arg(s.modelNumber).arg(s.address);
        }
        text += stations.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    if (TestBroker::Program().isEmpty()) {
        std::fprintf(stderr, "mosquitto is not installed (scripts/install-deps.sh)\n");
        return 1;
    }
    TestBroker broker;
    QString error;
    if (!broker.Start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    SimulatedBuses sims;
    for (int b = 0; b < kBuses; ++b) {
        BusConfig bus;
        bus.name = QStringLiteral("bus%1").arg(b);
        const int model = kModels[b];
        for (int a = 1; a <= kStationsPerBus; ++a) {
            bus.stations.push_back({*ModelOfNumber(model), model, a});
        }
        if (!sims.Add(bus, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QTemporaryDir dir;
    const QString configPath = dir.filePath(QStringLiteral("bench.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    config.write(ConfigText(sims.Buses(), broker.Port()).toUtf8());
    config.close();

    TestWatcher counter(broker.Port(), QStringLiteral("bench/#"));
    QProcess gateway;
    gateway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gateway.start(QStringLiteral(ZR_GATEWAY_PATH), {QStringLiteral("--config"), configPath});
    if (!gateway.waitForStarted(5000)) {
        std::fprintf(stderr, "zr_gateway did not start\n");
        return 1;
    }
    // Warm-up: every bus open, every station answered once.
    PumpUntil([&] { return counter.Snapshot().size() >= 64 * 2; }, 15000);

    const qint64 received0 = counter.Received();
    const auto cpu0 = CpuSeconds(gateway.processId());
    const auto wall0 = std::chrono::steady_clock::now();
    PumpUntil([] { return false; }, seconds * 1000);
    const auto cpu1 = CpuSeconds(gateway.processId());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const qint64 received = counter.Received() - received0;

    qint64 answered = 0;
    qint64 failed = 0;
    int statusTopics = 0;
    for (const auto& [topic, payload] : counter.Snapshot()) {
        if (topic.endsWith(QStringLiteral("/counters"))) {
            const QJsonObject o = QJsonDocument::fromJson(payload).object();
            answered += o[QStringLiteral("answered")].toInteger();
            failed += o[QStringLiteral("failed")].toInteger();
        } else if (topic.endsWith(QStringLiteral("/status"))) {
            ++statusTopics;
        }
    }
    gateway.terminate();
    gateway.waitForFinished(5000);
    if (!cpu0 || !cpu1) {
        std::fprintf(stderr, "cannot read the gateway's CPU time\n");
        return 1;
    }
    const double cpu = *cpu1 - *cpu0;
    std::printf("stations: %d on %d buses, interval 1000 ms, measured %.1f s\n",
                kBuses * kStationsPerBus, kBuses, wall);
    std::printf("gateway CPU: %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("messages received: %lld = %.1f per second (%d status topics)\n",
                static_cast<long long>(received), static_cast<double>(received) / wall,
                statusTopics);
    std::printf("exchanges since start: %lld answered, %lld failed\n",
                static_cast<long long>(answered), static_cast<long long>(failed));
    return 0;
}
