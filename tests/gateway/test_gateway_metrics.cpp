// The gateway's metrics payload and the back-off of silent stations, as functions.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include "gateway_config.h"
#include "gateway_metrics.h"
#include "poll_backoff.h"

namespace {

// One row of the back-off table: the first three fields are the arguments of RoundsToSkip in their
// order, and `skip` is the number of rounds it must return.
struct SkipCase {
    int failuresInRow;
    int offlineAfter;
    int ceilingRounds;
    int skip;
};

// The expected values follow one rule: below `offlineAfter` nothing is skipped, from there the run
// is 2^(failures - offlineAfter + 1), cut to the ceiling, less the round that polls. For {4, 2,
// 16} that is 2^3 - 1 = 7; for {3, 1, 5} the 8 is cut to 5, which leaves 4.
TEST(PollBackoff, SilentStationsSitOutDoublingRunsOfRoundsUpToTheCeiling) {
    const std::vector<SkipCase> cases = {
        {0, 2, 16, 0},   {1, 2, 16, 0},     // not offline yet: every round
        {2, 2, 16, 1},   {3, 2, 16, 3},     // every 2nd, every 4th round
        {4, 2, 16, 7},   {5, 2, 16, 15},    // every 8th, every 16th
        {6, 2, 16, 15},  {900, 2, 16, 15},  // the ceiling holds, however long the silence
        {1, 1, 16, 1},   {3, 1, 5, 4},      // a ceiling that is not a power of two
        {5, 2, 1, 0},    {5, 2, 0, 0},      // no back-off with a ceiling of one round
        {40, 1, 16, 15},                    // far past the shift's width
    };
    for (const SkipCase& c : cases) {
        EXPECT_EQ(RoundsToSkip(c.failuresInRow, c.offlineAfter, c.ceilingRounds), c.skip)
            << c.failuresInRow << " failures, offline after " << c.offlineAfter << ", ceiling "
            << c.ceilingRounds;
    }
}

// The rule behind the pairs is 30000 / interval, held between 1 and 16. 1875 ms is the last
// interval with the full 16 rounds (16 * 1875 = 30000), 2000 ms gives 15, and 60000 ms still gives
// 1 rather than 0. An interval of 0 must give 16 and not divide by zero.
TEST(PollBackoff, TheCeilingIsSixteenRoundsAndAtMostThirtySeconds) {
    const std::vector<std::pair<int, int>> cases = {
        {50, 16}, {1000, 16}, {1875, 16}, {2000, 15}, {5000, 6}, {30000, 1}, {60000, 1}, {0, 16},
    };
    for (const auto& [intervalMs, rounds] : cases) {
        EXPECT_EQ(BackoffCeilingRounds(intervalMs), rounds) << intervalMs << " ms";
    }
}

TEST(GatewayMetrics, ARoundLongerThanTheIntervalIsAnOverrun) {
    struct Round {
        qint64 ms;
        qint64 overruns;  // after it
    };
    // The rows build on one another, as `overruns` is a running total: 1000 ms equals the interval
    // and does not count, 1001 ms does, and the short last round leaves the total at 2.
    const std::vector<Round> rounds = {{400, 0}, {1000, 0}, {1001, 1}, {3000, 2}, {10, 2}};
    RoundStats stats;
    // -1 stands for "no round done yet", so that a round of 0 ms stays a valid measurement.
    EXPECT_EQ(stats.lastRoundMs, -1);
    qint64 count = 0;
    for (const Round& r : rounds) {
        stats.Record(r.ms, 1000);
        ++count;
        EXPECT_EQ(stats.lastRoundMs, r.ms);
        EXPECT_EQ(stats.overruns, r.overruns) << r.ms;
        EXPECT_EQ(stats.rounds, count);
    }
}

TEST(GatewayMetrics, JsonNamesEveryFieldAndEachBus) {
    GatewayMetrics m;
    m.version = QStringLiteral("1.2.3");
    // The 995 ms are there to show that the start time is cut to whole seconds, not rounded: the
    // payload must say 10:16:41, not 10:16:42.
    m.started = QDateTime(QDate(2026, 12, 15), QTime(10, 16, 41, 995), Qt::UTC);
    m.brokerReconnects = 3;
    m.publishBacklog = 17;
    BusMetrics a;
    a.name = QStringLiteral("bench1");
    a.rounds.Record(1200, 1000);
    a.rounds.Record(900, 1000);
    a.commandQueue = 2;
    a.silentStations = 1;
    // Record is not called for this bus, so its lastRoundMs keeps the initial -1, which must not
    // reach the JSON as a number.
    BusMetrics b;  // no round done yet
    b.name = QStringLiteral("oven");
    m.buses = {a, b};

    const QJsonObject o = QJsonDocument::fromJson(GatewayMetricsJson(m)).object();
    EXPECT_EQ(o[QStringLiteral("version")].toString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(o[QStringLiteral("started")].toString(), QStringLiteral("2026-12-15T10:16:41Z"));
    EXPECT_EQ(o[QStringLiteral("broker_reconnects")].toInt(), 3);
    EXPECT_EQ(o[QStringLiteral("publish_backlog")].toInt(), 17);
    const QJsonObject buses = o[QStringLiteral("buses")].toObject();
    ASSERT_EQ(buses.size(), 2);
    const QJsonObject bench = buses[QStringLiteral("bench1")].toObject();
    // The last round's time, not the longest: 1200 ms came first and survives only as the one
    // overrun.
    EXPECT_EQ(bench[QStringLiteral("round_ms")].toInt(), 900);
    EXPECT_EQ(bench[QStringLiteral("rounds")].toInt(), 2);
    EXPECT_EQ(bench[QStringLiteral("overruns")].toInt(), 1);
    EXPECT_EQ(bench[QStringLiteral("command_queue")].toInt(), 2);
    EXPECT_EQ(bench[QStringLiteral("silent_stations")].toInt(), 1);
    const QJsonObject oven = buses[QStringLiteral("oven")].toObject();
    // isNull() is false for a missing key, which Qt reports as undefined, so this also proves that
    // the key is written.
    EXPECT_TRUE(oven[QStringLiteral("round_ms")].isNull()) << "no round yet is not 0 ms";
    EXPECT_EQ(oven[QStringLiteral("rounds")].toInt(), 0);
}

TEST(GatewayMetrics, TheVersionIsTheProjects) {
    EXPECT_EQ(GatewayVersion(), QStringLiteral(ZR_PROJECT_VERSION));
    EXPECT_FALSE(GatewayVersion().isEmpty());
}

TEST(GatewayMetrics, TheIntervalIsSetInSecondsAndZeroTurnsThemOff) {
    // The tested line is put in front of this text, because after the `[bus a]` header it would
    // belong to the bus section.
    const QString bus = QStringLiteral("[bus a]\nport = /dev/x\nstations = 3420:1\n");
    // Without the key the interval is 10 s; the file gives seconds, the configuration holds
    // milliseconds.
    EXPECT_EQ(ParseGatewayConfig(bus, {}).config->metricsMs, 10000);
    const std::vector<std::pair<const char*, int>> good = {
        {"metrics_s = 0", 0}, {"metrics_s = 30", 30000}, {"metrics_s = 3600", 3600000}};
    for (const auto& [line, ms] : good) {
        const ConfigResult r =
            ParseGatewayConfig(QString::fromLatin1(line) + QLatin1Char('\n') + bus, {});
        // Must stop here on failure, as the next line dereferences the optional.
        ASSERT_TRUE(r.config) << line << ": " << r.error.toStdString();
        EXPECT_EQ(r.config->metricsMs, ms) << line;
    }
    for (const char* line : {"metrics_s = 3601", "metrics_s = -1", "metrics_s = often"}) {
        const ConfigResult r =
            ParseGatewayConfig(QString::fromLatin1(line) + QLatin1Char('\n') + bus, {});
        EXPECT_FALSE(r.config) << line;
        EXPECT_TRUE(r.error.contains(QStringLiteral("line 1: metrics_s"))) << r.error.toStdString();
    }
}

}  // namespace
