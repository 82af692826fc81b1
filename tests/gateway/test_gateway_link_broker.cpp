// The gateway's link to the broker when it ends or breaks: a clean stop, a link that goes silent
// or drops, a broker that never answers. What the broker holds afterwards is what a dashboard
// shows, so every test reads it back from the broker.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

#include "gateway_broker_rig.h"
#include "link_faults.h"

namespace {

class GatewayLinkTest : public GatewayBrokerTest {
  protected:
    // Adds `buses` buses of `stations` 3420 stations each to the one of the fixture.
    void AddBuses(int buses, int stations) {
        for (int b = 0; b < buses; ++b) {
            BusConfig bus;
            bus.name = QStringLiteral("more%1").arg(b);
            for (int a = 1; a <= stations; ++a) {
                bus.stations.push_back({StationModel::Di3420, 3420, a});
            }
            QString error;
            ASSERT_TRUE(sims_.Add(bus, &error)) << error.toStdString();
        }
        config_.buses = sims_.Buses();
    }

    std::vector<QString> AvailabilityTopics() const {
        std::vector<QString> topics;
        for (const BusConfig& bus : config_.buses) {
            for (const StationConfig& s : bus.stations) {
                topics.push_back(AvailabilityTopic(kPrefix, bus.name, s.address));
            }
        }
        return topics;
    }

    // What the broker holds for `topics` now, read by a new subscriber.
    static std::vector<QByteArray> Retained(int port, const std::vector<QString>& topics) {
        TestWatcher late(port, kPrefix + QStringLiteral("/#"));
        PumpUntil(
            [&] {
                for (const QString& t : topics) {
                    if (late.Latest(t).isEmpty()) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
        std::vector<QByteArray> values;
        for (const QString& t : topics) {
            values.push_back(late.Latest(t));
        }
        return values;
    }

    static int Count(const std::vector<QByteArray>& values, const QByteArray& value) {
        return static_cast<int>(std::count(values.begin(), values.end(), value));
    }

    QString GatewayState() const { return GatewayStateTopic(kPrefix, QStringLiteral("gw-test")); }
};

TEST_F(GatewayLinkTest, CleanStopLeavesEveryStationAndTheGatewayOfflineAndDisconnects) {
    AddBuses(4, 16);
    config_.intervalMs = 500;
    StartGateway();
    std::vector<QString> topics = AvailabilityTopics();
    ASSERT_EQ(topics.size(), 66u);
    {
        TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
        ASSERT_TRUE(PumpUntil(
            [&] {
                return std::all_of(topics.begin(), topics.end(),
                                   [&](const QString& t) { return watcher.Latest(t) == "online"; });
            },
            kWaitMs));
    }
    gateway_->Stop();
    topics.push_back(GatewayState());
    const std::vector<QByteArray> after = Retained(broker_.Port(), topics);
    EXPECT_EQ(Count(after, "offline"), 67) << Count(after, "online") << " still online";
    // A DISCONNECT, not a dropped connection: the broker tells them apart in its log.
    EXPECT_TRUE(broker_.Log().contains(QStringLiteral("Client gw-test disconnected.")))
        << broker_.Log().toStdString();
}

TEST_F(GatewayLinkTest, DemoStoppedBySigtermLeavesEveryStationOffline) {
    TestWatcher watcher(broker_.Port(), QStringLiteral("zr/demo/#"));
    QProcess demo;
    demo.start(QStringLiteral(ZR_GATEWAY_PATH),
               {QStringLiteral("--demo"), QStringLiteral("--broker"),
                QStringLiteral("127.0.0.1:%1").arg(broker_.Port())});
    ASSERT_TRUE(demo.waitForStarted(5000));
    std::vector<QString> topics;
    for (const char* bus : {"demo3480", "demo7640", "demo3420", "demo3310"}) {
        for (int address : {1, 2}) {
            topics.push_back(
                AvailabilityTopic(QStringLiteral("zr/demo"), QLatin1String(bus), address));
        }
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::all_of(topics.begin(), topics.end(),
                               [&](const QString& t) { return watcher.Latest(t) == "online"; });
        },
        kWaitMs));
    demo.terminate();
    ASSERT_TRUE(demo.waitForFinished(5000));
    EXPECT_EQ(demo.exitCode(), 0);
    topics.push_back(QStringLiteral("zr/demo/gateway/zr_gateway_demo"));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return std::all_of(topics.begin(), topics.end(),
                               [&](const QString& t) { return watcher.Latest(t) == "offline"; });
        },
        kWaitMs));
    EXPECT_TRUE(broker_.Log().contains(QStringLiteral("Client zr_gateway_demo disconnected.")))
        << broker_.Log().toStdString();
}

TEST_F(GatewayLinkTest, GatewayIsOnlineOnlyOnceItsStationsAvailabilityIsItsOwn) {
    // A gateway that died left station 2 retained "online"; the station is silent now.
    {
        TestWatcher old(broker_.Port(), kPrefix + QStringLiteral("/#"));
        ASSERT_TRUE(PumpUntil([&] { return old.Connected(); }, kWaitMs));
        old.Publish(Availability(2), "online", true);
        old.Publish(GatewayState(), "offline", true);
        ASSERT_TRUE(PumpUntil([&] { return old.Latest(Availability(2)) == "online"; }, kWaitMs));
    }
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(PumpUntil([&] { return watcher.Latest(Availability(2)) == "online"; }, kWaitMs));
    StartGateway();
    // A dashboard reads a station as online only when the gateway and the station both say
    // so: by the time the gateway is "online", the stale "online" must be gone.
    ASSERT_TRUE(PumpUntil([&] { return watcher.Latest(GatewayState()) == "online"; }, kWaitMs));
    EXPECT_EQ(watcher.Latest(Availability(2)), "offline");
    EXPECT_EQ(watcher.Latest(Availability(1)), "online");
}

TEST_F(GatewayLinkTest, AfterASilentNetworkLossTheBrokerEndsWithTheLatestState) {
    TcpProxy proxy;
    ASSERT_TRUE(proxy.Start(broker_.Port()));
    config_.broker.port = proxy.Port();
    StartGateway();
    {
        TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
        ASSERT_TRUE(
            PumpUntil([&] { return watcher.Latest(Availability(2)) == "online"; }, kWaitMs));
    }
    // The network goes silent: what the gateway sends now waits on the way.
    proxy.Hold(true);
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    ASSERT_TRUE(
        PumpUntil([&] { return !Log().filter(QStringLiteral("line/2 does not answer")).isEmpty(); },
                  kWaitMs));
    // The link breaks; the gateway's next attempts go into the silence too.
    proxy.CutAll();
    ASSERT_TRUE(PumpUntil([&] { return !gateway_->BrokerConnected(); }, kWaitMs));
    sims_.Bus(0).WithStation(2, [](SimStation& s) {
        s.ClearFault();
        s.SetTool(1, 5);
    });
    Pause(1000);        // the station answers again, with another tool
    proxy.Hold(false);  // the network is back
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    Pause(1500);  // whatever was queued has gone out by now
    const std::vector<QByteArray> after =
        Retained(broker_.Port(), {Availability(1), Availability(2), Status(2, 1), GatewayState()});
    EXPECT_EQ(after[0], "online");
    EXPECT_EQ(after[1], "online") << "an old queued message replaced the latest state";
    EXPECT_EQ(Json(after[2])[QStringLiteral("tool_code")].toInt(), 5);
    EXPECT_EQ(after[3], "online");
    // The station's silence and its return are each logged once, not at every exchange.
    EXPECT_EQ(Log().filter(QStringLiteral("line/2 does not answer")).size(), 1);
    EXPECT_EQ(Log().filter(QStringLiteral("line/2 answers again")).size(), 1)
        << Log().join('\n').toStdString();
}

TEST_F(GatewayLinkTest, ABrokerThatGoesSilentIsLoggedAsAKeepAliveTimeOut) {
    TcpProxy proxy;
    ASSERT_TRUE(proxy.Start(broker_.Port()));
    config_.broker.port = proxy.Port();
    config_.broker.keepAliveSeconds = 5;  // the least the library takes
    StartGateway();
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    proxy.Hold(true);
    // A ping after one keep-alive without a word from the broker, the verdict after another.
    ASSERT_TRUE(PumpUntil([&] { return !gateway_->BrokerConnected(); }, 20000));
    const QString lost = Log().filter(QStringLiteral("lost the broker")).value(0);
    EXPECT_TRUE(
        lost.contains(QStringLiteral("keep-alive time-out: no answer from the broker within 5 s")))
        << Log().join('\n').toStdString();
    EXPECT_FALSE(lost.contains(QStringLiteral("Unknown error"))) << lost.toStdString();
}

TEST_F(GatewayLinkTest, AvailabilityIsPublishedAgainAtAnInterval) {
    // Whatever else overwrote a station's availability (a stale last will, a tool, a bridge)
    // does not stay: the gateway says it again.
    MqttTuning tuning;
    tuning.stateRepublish = std::chrono::milliseconds(300);
    StartGateway(tuning);
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(PumpUntil([&] { return watcher.Latest(Availability(1)) == "online"; }, kWaitMs));
    watcher.Publish(Availability(1), "offline", true);
    ASSERT_TRUE(PumpUntil([&] { return watcher.Latest(Availability(1)) == "offline"; }, kWaitMs));
    EXPECT_TRUE(PumpUntil([&] { return watcher.Latest(Availability(1)) == "online"; }, kWaitMs));
}

TEST_F(GatewayLinkTest, EachConnectionAttemptAndItsFailureIsLogged) {
    // A broker whose packets are dropped, and one that takes the connection and never answers.
    for (const auto kind : {BlackholePort::Kind::DropsConnect, BlackholePort::Kind::NeverAnswers}) {
        SCOPED_TRACE(kind == BlackholePort::Kind::DropsConnect ? "drops" : "never answers");
        BlackholePort hole(kind);
        config_.broker.port = hole.Port();
        {
            std::lock_guard lock(logLock_);
            log_.clear();
        }
        MqttTuning tuning;
        tuning.connectTimeout = std::chrono::milliseconds(300);
        StartGateway(tuning);
        const auto count = [this](const char* text) {
            return Log().filter(QLatin1String(text)).size();
        };
        EXPECT_TRUE(PumpUntil(
            [&] { return count("cannot be reached (no answer within 300 ms); next try") >= 2; },
            kWaitMs))
            << Log().join('\n').toStdString();
        EXPECT_GE(count("connecting to broker 127.0.0.1:"), 2);
        EXPECT_FALSE(gateway_->BrokerConnected());
        gateway_.reset();
    }
}

TEST_F(GatewayLinkTest, StatusIsALatestValueStreamAndAvailabilityIsConfirmed) {
    // QoS 0 for what the next round replaces anyway, so that a slow broker link is not held to
    // one acknowledgement per message; QoS 1 where one message matters.
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    const QString counters = CountersTopic(kPrefix, QStringLiteral("line"), 1);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return watcher.LatestQos(Status(1, 1)) >= 0 && watcher.LatestQos(counters) >= 0 &&
                   watcher.LatestQos(Availability(1)) >= 0 &&
                   watcher.LatestQos(GatewayState()) >= 0;
        },
        kWaitMs));
    EXPECT_EQ(watcher.LatestQos(Status(1, 1)), 0);
    EXPECT_EQ(watcher.LatestQos(counters), 0);
    EXPECT_EQ(watcher.LatestQos(Availability(1)), 1);
    EXPECT_EQ(watcher.LatestQos(GatewayState()), 1);
}

// zr_gateway stopped with SIGTERM in each state of its broker link.
struct StopCase {
    const char* name;
    enum class Broker { Answers, Absent, DropsConnect, NeverAnswers } broker;
    const char* logged;  // what shows that the state was reached
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class ZrGatewayStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ZrGatewayStop, SigtermEndsTheGatewayInEveryState) {
    const StopCase& c = GetParam();
    TestBroker broker;
    std::unique_ptr<BlackholePort> hole;
    int port = 1;  // nothing listens on port 1 of loopback
    if (c.broker == StopCase::Broker::Answers) {
        if (TestBroker::Program().isEmpty()) {
            GTEST_SKIP() << "mosquitto is not installed";
        }
        QString error;
        ASSERT_TRUE(broker.Start(&error)) << error.toStdString();
        port = broker.Port();
    } else if (c.broker != StopCase::Broker::Absent) {
        hole = std::make_unique<BlackholePort>(c.broker == StopCase::Broker::DropsConnect
                                                   ? BlackholePort::Kind::DropsConnect
                                                   : BlackholePort::Kind::NeverAnswers);
        port = hole->Port();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gateway.conf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[broker]\nport = %1\nretry_min_ms = 100\n"
                               "[bus a]\nport = %2\nstations = 3420:1\n")
                    .arg(port)
                    .arg(dir.filePath(QStringLiteral("no-such-tty")))
                    .toUtf8());
    }
    QProcess gateway;
    gateway.start(QStringLiteral(ZR_GATEWAY_PATH), {QStringLiteral("--config"), path});
    ASSERT_TRUE(gateway.waitForStarted(5000));
    QString err;
    ASSERT_TRUE(PumpUntil(
        [&] {
            err += QString::fromLocal8Bit(gateway.readAllStandardError());
            return err.contains(QLatin1String(c.logged));
        },
        kWaitMs))
        << err.toStdString();
    PumpUntil([] { return false; }, 500);  // well inside the attempt
    QElapsedTimer stopping;
    stopping.start();
    gateway.terminate();
    // The stop takes about a second; the bound is loose so that a loaded machine or a sanitizer
    // build does not fail it, and still far below the minutes a blocking connect took.
    const bool ended = gateway.waitForFinished(5000);
    const qint64 took = stopping.elapsed();
    if (!ended) {
        gateway.kill();
        gateway.waitForFinished(5000);
    }
    err += QString::fromLocal8Bit(gateway.readAllStandardError());
    EXPECT_TRUE(ended) << "still running " << took << " ms after SIGTERM:\n" << err.toStdString();
    EXPECT_EQ(gateway.exitCode(), 0);
    EXPECT_TRUE(err.contains(QLatin1String("stopped"))) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    States, ZrGatewayStop,
    ::testing::Values(
        StopCase{"Connected", StopCase::Broker::Answers, "connected to broker"},
        StopCase{"BrokerAbsent", StopCase::Broker::Absent, "cannot be reached"},
        StopCase{"ConnectDropped", StopCase::Broker::DropsConnect, "connecting to broker"},
        StopCase{"ConnectNeverAnswered", StopCase::Broker::NeverAnswers, "connecting to broker"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
