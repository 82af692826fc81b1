// The gateway's metrics and its back-off from silent stations, as a dashboard on a real broker
// sees them.
#include <gtest/gtest.h>

#include <QDateTime>

#include "gateway_broker_rig.h"
#include "gateway_metrics.h"
#include "link_faults.h"

namespace {

// Reads the gateway's metrics and counters as a dashboard would, from the latest payloads a
// watcher holds. The helpers parse again at each call, so a condition polled by PumpUntil() sees
// new values as they arrive.
class GatewayMetricsTest : public GatewayBrokerTest {
  protected:
    QString MetricsTopic() const { return GatewayMetricsTopic(kPrefix, config_.broker.clientId); }
    // Gives an empty object while the payload has no bus "line". Its fields then read as 0 through
    // toInt(), so a wait for a minimum just goes on.
    QJsonObject Bus(const TestWatcher& w) const {
        return Json(w.Latest(MetricsTopic()))[QStringLiteral("buses")]
            .toObject()[QStringLiteral("line")]
            .toObject();
    }
    // Also 0 while the field is missing. The counters run on from the gateway's start, so the
    // tests compare differences, not absolute values.
    int Counter(const TestWatcher& w, int address, const char* field) const {
        return Json(w.Latest(
            CountersTopic(kPrefix, QStringLiteral("line"), address)))[QString::fromLatin1(field)]
            .toInt();
    }
};

TEST_F(GatewayMetricsTest, ShowVersionStartRoundsOverrunsQueueAndReconnects) {
    TcpProxy proxy;
    ASSERT_TRUE(proxy.Start(broker_.Port()));
    config_.broker.port = proxy.Port();
    config_.metricsMs = 200;
    AllowCommands({QStringLiteral("C21")});
    // The start time has whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    StartGateway();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(
        PumpUntil([&] { return Bus(watcher)[QStringLiteral("rounds")].toInt() >= 2; }, kWaitMs))
        << watcher.Latest(MetricsTopic()).toStdString();

    // One copy for the checks on the gateway as a whole; Bus(watcher) below reads the latest
    // payload again and may see a later one.
    const QJsonObject m = Json(watcher.Latest(MetricsTopic()));
    EXPECT_EQ(m[QStringLiteral("version")].toString(), GatewayVersion());
    EXPECT_FALSE(GatewayVersion().isEmpty());
    const QDateTime started =
        QDateTime::fromString(m[QStringLiteral("started")].toString(), Qt::ISODate);
    ASSERT_TRUE(started.isValid()) << m[QStringLiteral("started")].toString().toStdString();
    // Started at 10:00:05.7, the gateway reports 10:00:05; `before` is then about 10:00:04.7, so
    // the cut fraction does not fail the check.
    EXPECT_GE(started, before);
    EXPECT_LE(started, after);
    // The default of -1 makes a missing field fail, where a plain toInt() would pass it as the
    // expected 0.
    EXPECT_EQ(m[QStringLiteral("broker_reconnects")].toInt(-1), 0);
    EXPECT_TRUE(m[QStringLiteral("publish_backlog")].isDouble());
    EXPECT_EQ(m[QStringLiteral("buses")].toObject().keys(), QStringList{QStringLiteral("line")});
    const QJsonObject bus = Bus(watcher);
    EXPECT_GE(bus[QStringLiteral("round_ms")].toInt(-1), 0);
    EXPECT_EQ(bus[QStringLiteral("command_queue")].toInt(-1), 0);
    EXPECT_EQ(bus[QStringLiteral("silent_stations")].toInt(-1), 0);

    // A silent station: each of its polls takes the 1 s time-out, longer than the interval,
    // and commands for it wait in the queue behind one another.
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    // Both values come from one payload, so they must hold at the same time.
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QJsonObject b = Bus(watcher);
            return b[QStringLiteral("silent_stations")].toInt() == 1 &&
                   b[QStringLiteral("overruns")].toInt() >= 1;
        },
        kWaitMs))
        << watcher.Latest(MetricsTopic()).toStdString();
    for (int i = 0; i < 3; ++i) {
        watcher.Publish(CommandTopic(2), CommandJson(QStringLiteral("C21")));
    }
    EXPECT_TRUE(PumpUntil(
        [&] { return Bus(watcher)[QStringLiteral("command_queue")].toInt() >= 1; }, kWaitMs))
        << watcher.Latest(MetricsTopic()).toStdString();

    // Cuts the gateway's connection alone: the watcher is connected to the broker directly and
    // keeps receiving. The count goes from 0 to exactly 1, so the first connection is not counted.
    proxy.CutAll();  // the gateway connects again
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Json(watcher.Latest(MetricsTopic()))[QStringLiteral("broker_reconnects")]
                       .toInt() == 1;
        },
        kWaitMs))
        << watcher.Latest(MetricsTopic()).toStdString();
}

// Pace is measured in rounds of the neighbour, not in seconds, so that a slow machine changes the
// duration of the test but not its limits.
TEST_F(GatewayMetricsTest, ASilentStationIsPolledLessOftenSoItsNeighbourKeepsItsPace) {
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "online"; }));
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    // Past `offline_after`: the back-off has begun.
    ASSERT_TRUE(PumpUntil([&] { return Counter(watcher, 2, "failed") >= config_.offlineAfter + 2; },
                          kWaitMs));

    // Over 24 rounds of its neighbour, the silent station is tried a few times, not 24.
    constexpr int kRounds = 24;
    // Both starting points are taken before the wait, so the tries of the back-off's beginning do
    // not count.
    const int answered = Counter(watcher, 1, "answered");
    const int failed = Counter(watcher, 2, "failed");
    // A longer limit than usual, as each try of the silent station holds up the bus they share
    // until its time-out.
    ASSERT_TRUE(PumpUntil([&] { return Counter(watcher, 1, "answered") >= answered + kRounds; },
                          3 * kWaitMs));
    // At most 24 / 4 = 6 tries may fall into the 24 rounds. At least one must, because the longest
    // gap of 16 rounds is shorter than 24.
    const int tries = Counter(watcher, 2, "failed") - failed;
    EXPECT_GE(tries, 1) << "a silent station is still tried";
    EXPECT_LE(tries, kRounds / 4);
    EXPECT_EQ(watcher.Latest(Availability(2)), "offline") << "offline while it sits rounds out";

    // It answers again: back within the ceiling of 16 rounds, then polled every round.
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.ClearFault(); });
    ASSERT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "online"; }));
    const int neighbour = Counter(watcher, 1, "answered");
    const int own = Counter(watcher, 2, "answered");
    ASSERT_TRUE(
        PumpUntil([&] { return Counter(watcher, 1, "answered") >= neighbour + 10; }, kWaitMs));
    // One less than the neighbour's 10, as the two counters come on separate topics and may be
    // read between their updates.
    EXPECT_GE(Counter(watcher, 2, "answered") - own, 9);
}

}  // namespace
