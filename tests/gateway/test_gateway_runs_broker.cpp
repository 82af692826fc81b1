// The gateway follows the profile runs of a simulated 7640 and publishes each one's start and
// end with the verdict, through the real broker.
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <map>

#include "gateway_broker_rig.h"
#include "request_log.h"
#include "sim_dynamics.h"
#include "sim_station.h"

namespace {

// Index 1, because the base fixture has already added its own bus as index 0.
constexpr int kOvenBus = 1;
constexpr int kProfile = 2;
// Profile 2: 4 s to 110, 3 s on to 120, 3 s held; the hot air starts warm at 100 so that the
// simulator's heater keeps up with it.
constexpr int kFirstPointTime = 4;
// The sum of the points' durations, 4 + 3 + 3; the time in a point is the length of its step, not
// the time since the start.
constexpr int kTotalTime = 10;

class GatewayRunsTest : public GatewayBrokerTest {
  protected:
    void SetUp() override {
        GatewayBrokerTest::SetUp();
        // A skip or a failed ASSERT in the base's SetUp only returns from that function, so it has
        // to be checked here before the broker and the buses are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        BusConfig oven;
        oven.name = QStringLiteral("oven");
        oven.stations = {{StationModel::Ri7640, 7640, 1}};
        QString error;
        ASSERT_TRUE(sims_.Add(oven, &error)) << error.toStdString();
        // Taken again after Add, as the gateway polls just the buses in its configuration, and the
        // port of the new one is known only now.
        config_.buses = sims_.Buses();
    }

    // Starts profile 2 at the station itself, as its own keys or the console would.
    void RunAtTheStation(int lag) {
        // The whole set-up happens in one WithStation call on the simulator's own state; no
        // request of the gateway is involved, so it has to notice the run by polling.
        sims_.Bus(kOvenBus).WithStation(1, [lag](SimStation& s) {
            SimStationState& st = s.State();
            st.profileMode = true;
            // Profiles are numbered from 1 and stored from 0: profile 2 is at index 1.
            SimProfile& p = st.profiles[kProfile - 1];
            p.count = 3;
            // Seconds first, then the temperature. The last two points are equal, which makes the
            // final 3 s a hold at 120.
            p.points[0] = {4, 110, 50};
            p.points[1] = {3, 120, 60};
            p.points[2] = {3, 120, 60};
            st.chosenProfile = kProfile;
            st.runLag = lag;
            st.channels[kSimHotAir].measured = 100.0;
            // A failed ASSERT leaves only this lambda, so the hot air is not switched on, and the
            // test then fails for want of messages.
            ASSERT_TRUE(StartProfileRun(st));
            st.channels[kSimHotAir].on = true;
        });
    }

    static QString RunTopicOfOven() { return RunTopic(kPrefix, QStringLiteral("oven"), 1); }

    // Waits for the end of a run that published after the first `before` messages; all the
    // messages of the topic in order.
    static QList<QJsonObject> MessagesUntilEnd(const TestWatcher& w, qsizetype before = 0) {
        PumpUntil(
            [&] {
                const auto all = w.History(RunTopicOfOven());
                // The size is checked as well, since the last message of the previous run is an
                // "end" too. With `before` = 2 it takes at least 4 messages, a new start and a new
                // end.
                return all.size() > before + 1 &&
                       Json(all.back())[QStringLiteral("event")] == "end";
            },
            kWaitMs + kTotalTime * 1000);
        // Built even when the wait timed out; the callers' check of the size then reports what is
        // missing.
        QList<QJsonObject> out;
        for (const QByteArray& m : w.History(RunTopicOfOven())) {
            out << Json(m);
        }
        return out;
    }
};

TEST_F(GatewayRunsTest, ARunThatFollowsItsProfilePassesALaggingOneFailsAtTheFirstPoint) {
    QTemporaryDir dir;
    const QString requests = dir.filePath(QStringLiteral("requests.log"));
    std::string error;
    auto log = RequestLog::Open(requests.toStdString(), &error);
    ASSERT_TRUE(log) << error;
    sims_.Bus(kOvenBus).SetRequestLog(std::move(log));
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"), true);
    ASSERT_TRUE(WaitFor(watcher, AvailabilityTopic(kPrefix, QStringLiteral("oven"), 1),
                        [](const QByteArray& p) { return p == "online"; }));

    struct Case {
        int lag;
        bool pass;
    };
    for (const Case c : {Case{0, true}, Case{30, false}}) {
        SCOPED_TRACE(c.lag);
        const auto before = watcher.History(RunTopicOfOven()).size();
        RunAtTheStation(c.lag);
        const QList<QJsonObject> all = MessagesUntilEnd(watcher, before);
        ASSERT_EQ(all.size(), before + 2);
        const QJsonObject start = all[before];
        const QJsonObject end = all[before + 1];

        EXPECT_EQ(start[QStringLiteral("event")], "start");
        EXPECT_EQ(start[QStringLiteral("profile")], kProfile);
        EXPECT_EQ(start[QStringLiteral("total_time")], kTotalTime);
        const QJsonArray points = start[QStringLiteral("points")].toArray();
        ASSERT_EQ(points.size(), 3);
        EXPECT_EQ(points[0].toObject()[QStringLiteral("temperature")], 110);
        EXPECT_EQ(points[1].toObject()[QStringLiteral("seconds")], 3);
        EXPECT_FALSE(start[QStringLiteral("started")].toString().isEmpty());

        EXPECT_EQ(end[QStringLiteral("event")], "end");
        EXPECT_EQ(end[QStringLiteral("profile")], kProfile);
        EXPECT_EQ(end[QStringLiteral("end")], "completed");
        EXPECT_EQ(end[QStringLiteral("pass")].toBool(), c.pass)
            << end[QStringLiteral("reason")].toString().toStdString();
        EXPECT_EQ(end[QStringLiteral("started")], start[QStringLiteral("started")]);
        EXPECT_GE(end[QStringLiteral("samples")].toInt(), kTotalTime);
        const double deviation = end[QStringLiteral("max_deviation")].toDouble();
        // To a tenth, and both events name the station by its serial.
        EXPECT_DOUBLE_EQ(std::round(deviation * 10.0) / 10.0, deviation);
        EXPECT_FALSE(start[QStringLiteral("serial")].toString().isEmpty());
        EXPECT_EQ(end[QStringLiteral("serial")], start[QStringLiteral("serial")]);
        if (c.pass) {
            EXPECT_LE(std::abs(deviation), 10.0);
            EXPECT_TRUE(end[QStringLiteral("first_outside_at")].isNull());
            EXPECT_TRUE(end[QStringLiteral("reason")].toString().startsWith("completed within"));
        } else {
            EXPECT_LT(deviation, -10.0);
            // Judged from the first point on: the lag is outside from there (to the tenth).
            const double outsideAt = end[QStringLiteral("first_outside_at")].toDouble();
            EXPECT_GE(outsideAt, kFirstPointTime);
            EXPECT_LE(outsideAt, kFirstPointTime + 1);
            EXPECT_TRUE(end[QStringLiteral("reason")].toString().startsWith("outside +-10 C"));
        }
        EXPECT_GE(end[QStringLiteral("peak")].toInt(), c.pass ? 118 : 85);
        // The next run is another heating: the gateway has seen the hot air off.
        ASSERT_TRUE(
            WaitFor(watcher, StatusTopic(kPrefix, QStringLiteral("oven"), 1, 3),
                    [](const QByteArray& p) { return !Json(p)[QStringLiteral("on")].toBool(); }));
    }
}

TEST_F(GatewayRunsTest, ARunWhoseBusGoesAwayEndsAsLostAndFails) {
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"), true);
    ASSERT_TRUE(WaitFor(watcher, AvailabilityTopic(kPrefix, QStringLiteral("oven"), 1),
                        [](const QByteArray& p) { return p == "online"; }));
    RunAtTheStation(0);
    // The bus may go only after the start was published, or there would be no run to lose.
    ASSERT_TRUE(PumpUntil([&] { return !watcher.History(RunTopicOfOven()).isEmpty(); }, kWaitMs));
    sims_.Unplug(kOvenBus);
    // `before` stays at 0, as this gateway has published only this one run: the wait is for two
    // messages, the last an "end".
    const QList<QJsonObject> all = MessagesUntilEnd(watcher);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1][QStringLiteral("end")], "connection-lost");
    EXPECT_FALSE(all[1][QStringLiteral("pass")].toBool());
    // The reason repeats in words what the `end` field says as a fixed keyword.
    EXPECT_EQ(all[1][QStringLiteral("reason")], "the run did not complete: connection lost");
}

}  // namespace
