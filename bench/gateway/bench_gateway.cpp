// Simulated stations on pseudo-terminal buses (64 on four by default), polled once a second by
// the zr_gateway program, which publishes to a Mosquitto broker on a free loopback port, directly
// or through a proxy that delays every byte (a broker farther away) or carries only so many bytes
// a second (a slow link with a few kB of buffer on the way). Measures the CPU time and
// memory of the gateway process alone (the stations and the broker run in other processes or
// threads), the messages per second a subscriber receives, and how old the broker's view of the
// stations is: the age of the oldest status the broker holds, sampled four times a second.
// With a baud rate the stations answer with the wire time of a serial line of that speed (the
// request's and the reply's), so that a bus takes the round time a real one does; the benchmark
// then also measures each bus's round from the simulator's side.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "broker_fixture.h"
#include "link_faults.h"
#include "model_table.h"
#include "sim_bus.h"
#include "simulated_buses.h"

namespace {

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

// Resident memory of a process in kB, from /proc.
std::optional<qint64> ResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

// Seconds from the oldest status the broker holds to now; the status carries its decoding time.
double OldestStatusAge(const TestWatcher& watcher) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double oldest = 0;
    for (const auto& [topic, payload] : watcher.Snapshot()) {
        if (!topic.endsWith(QStringLiteral("/status"))) {
            continue;
        }
        const QDateTime at = QDateTime::fromString(
            QJsonDocument::fromJson(payload).object()[QStringLiteral("time")].toString(),
            Qt::ISODateWithMs);
        if (at.isValid()) {
            oldest = std::max(oldest, static_cast<double>(at.msecsTo(now)) / 1000.0);
        }
    }
    return oldest;
}

// A bus's round as the stations see it: from the request to its first station to the request to
// its last one, and the time between two requests to its first station (the poll period).
class RoundWatch {
  public:
    RoundWatch(int first, int last) : first_(first), last_(last) {}

    void Request(int address) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard guard(lock_);
        if (address == first_) {
            if (started_) {
                period_.Add(Ms(now - start_));
            }
            start_ = now;
            started_ = true;
        }
        if (address == last_ && started_) {
            round_.Add(Ms(now - start_));
        }
    }
    // Forgets the warm-up.
    void Reset() {
        std::lock_guard guard(lock_);
        round_ = {};
        period_ = {};
    }

    struct Figure {
        double sum = 0;
        double max = 0;
        int count = 0;
        void Add(double ms) {
            sum += ms;
            max = std::max(max, ms);
            ++count;
        }
        void Merge(const Figure& other) {
            sum += other.sum;
            max = std::max(max, other.max);
            count += other.count;
        }
        double Mean() const { return count > 0 ? sum / count : 0; }
    };
    Figure Round() const {
        std::lock_guard guard(lock_);
        return round_;
    }
    Figure Period() const {
        std::lock_guard guard(lock_);
        return period_;
    }

  private:
    static double Ms(std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    }

    const int first_;
    const int last_;
    mutable std::mutex lock_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    Figure round_;
    Figure period_;
};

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
    const auto arg = [&](int i, int fallback) {
        return argc > i ? QString::fromLocal8Bit(argv[i]).toInt() : fallback;
    };
    const int seconds = std::max(5, arg(1, 30));
    const int buses = std::clamp(arg(2, 4), 1, 64);
    const int perBus = std::clamp(arg(3, 16), 1, 255);
    const int delayMs = std::clamp(arg(4, 0), 0, 1000);
    const int baud = std::clamp(arg(5, 0), 0, 4'000'000);    // 0: stations answer at once
    const int rate = std::clamp(arg(6, 0), 0, 100'000'000);  // bytes a second; 0: loopback's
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

    WirePace pace;
    pace.baud = baud;
    pace.countRequest = baud > 0;
    SimulatedBuses sims(pace);
    std::vector<std::unique_ptr<RoundWatch>> rounds;
    for (int b = 0; b < buses; ++b) {
        BusConfig bus;
        bus.name = QStringLiteral("bus%1").arg(b);
        const int model = kModels[b % 4];
        for (int a = 1; a <= perBus; ++a) {
            bus.stations.push_back({*ModelOfNumber(model), model, a});
        }
        if (!sims.Add(bus, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        rounds.push_back(std::make_unique<RoundWatch>(1, perBus));
        RoundWatch* watch = rounds.back().get();
        sims.Bus(static_cast<size_t>(b)).SetReplyTap([watch](int address, const ReplyWire&) {
            watch->Request(address);
        });
    }
    QTemporaryDir dir;
    const QString configPath = dir.filePath(QStringLiteral("bench.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    // The gateway reaches the broker through the proxy when there is a delay or a rate.
    TcpProxy proxy;
    const bool proxied = delayMs > 0 || rate > 0;
    if (proxied && !proxy.Start(broker.Port(), std::chrono::milliseconds(delayMs), rate)) {
        std::fprintf(stderr, "cannot start the proxy\n");
        return 1;
    }
    config.write(ConfigText(sims.Buses(), proxied ? proxy.Port() : broker.Port()).toUtf8());
    config.close();

    TestWatcher counter(broker.Port(), QStringLiteral("bench/#"));
    QProcess gateway;
    gateway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gateway.start(QStringLiteral(ZR_GATEWAY_PATH), {QStringLiteral("--config"), configPath});
    if (!gateway.waitForStarted(5000)) {
        std::fprintf(stderr, "zr_gateway did not start\n");
        return 1;
    }
    // Warm-up: every bus open, every station answered once (availability and counters).
    const size_t stations = static_cast<size_t>(buses * perBus);
    PumpUntil([&] { return counter.Snapshot().size() >= stations * 2; }, 60000);
    PumpUntil([] { return false; }, 3000);

    for (const auto& watch : rounds) {
        watch->Reset();
    }
    const qint64 received0 = counter.Received();
    const QString state = QStringLiteral("bench/gateway/bench");
    const int offline0 = counter.Count(state, "offline");
    const auto cpu0 = CpuSeconds(gateway.processId());
    const auto rss0 = ResidentKb(gateway.processId());
    qint64 rssMax = rss0.value_or(0);
    double ageMax = 0;
    double ageSum = 0;
    int samples = 0;
    int samplesOver2s = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    // Four samples a second, so that they do not all fall at the same point of the rounds.
    for (int s = 0; s < seconds * 4; ++s) {
        PumpUntil([] { return false; }, 250);
        const double age = OldestStatusAge(counter);
        ageMax = std::max(ageMax, age);
        ageSum += age;
        ++samples;
        samplesOver2s += age > 2.0 ? 1 : 0;
        rssMax = std::max(rssMax, ResidentKb(gateway.processId()).value_or(0));
    }
    const double ageLast = OldestStatusAge(counter);
    const auto cpu1 = CpuSeconds(gateway.processId());
    const auto rss1 = ResidentKb(gateway.processId());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const qint64 received = counter.Received() - received0;
    const int offline = counter.Count(state, "offline") - offline0;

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
    RoundWatch::Figure round;
    RoundWatch::Figure period;
    for (const auto& watch : rounds) {
        round.Merge(watch->Round());
        period.Merge(watch->Period());
    }
    gateway.terminate();
    gateway.waitForFinished(5000);
    if (!cpu0 || !cpu1) {
        std::fprintf(stderr, "cannot read the gateway's CPU time\n");
        return 1;
    }
    const double cpu = *cpu1 - *cpu0;
    std::printf(
        "stations: %d on %d buses, interval 1000 ms, broker link delay %d ms each way, "
        "measured %.1f s\n",
        buses * perBus, buses, delayMs, wall);
    if (rate > 0) {
        std::printf(
            "broker link rate: %d bytes/s each way, about a second's worth buffered on "
            "the way\n",
            rate);
    }
    if (baud > 0) {
        std::printf("serial wire time: %d baud, 8N1, request and reply\n", baud);
    } else {
        std::printf("serial wire time: none (stations answer at once)\n");
    }
    std::printf(
        "bus round, first to last station's request: %.1f ms mean, %.1f ms max; poll period "
        "per station: %.1f ms mean, %.1f ms max\n",
        round.Mean(), round.max, period.Mean(), period.max);
    std::printf("gateway CPU: %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("messages received: %lld = %.1f per second (%d status topics)\n",
                static_cast<long long>(received), static_cast<double>(received) / wall,
                statusTopics);
    std::printf("exchanges since start: %lld answered, %lld failed\n",
                static_cast<long long>(answered), static_cast<long long>(failed));
    std::printf(
        "oldest status on the broker: %.2f s at the end, %.2f s mean, %.2f s max; "
        "%d of %d samples over 2 s\n",
        ageLast, ageSum / std::max(1, samples), ageMax, samplesOver2s, samples);
    std::printf("gateway published \"offline\" %d time(s) while measured\n", offline);
    std::printf(
        "gateway memory (RSS): %lld kB after the warm-up, %lld kB at the end, %lld kB max\n",
        static_cast<long long>(rss0.value_or(0)), static_cast<long long>(rss1.value_or(0)),
        static_cast<long long>(rssMax));
    return 0;
}
