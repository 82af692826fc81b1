// Commands from the broker as a line's publishers send them, right and wrong: retained, at the
// gateway's start, with forged log lines, and in floods.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "command_admission.h"
#include "gateway_broker_rig.h"
#include "link_faults.h"

namespace {

class GatewayCommandsTest : public GatewayBrokerTest {
  protected:
    bool ChannelOn(int address) {
        bool on = false;
        sims_.Bus(0).WithStation(address, [&](SimStation& s) { on = s.State().channels[0].on; });
        return on;
    }
};

// Under MQTT 5 the broker keeps retained commands from the subscription; under 3.1.1 they come
// with the retain flag and the gateway drops them.
class GatewayRetainedCommands : public GatewayCommandsTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(GatewayRetainedCommands, AreNeverRunNeitherAtStartNorAfterAReconnect) {
    const bool mqtt5 = GetParam();
    // A publisher that wrongly retains "switch on": the broker hands it to every new
    // subscription, so the gateway meets it at its start and after each reconnection.
    TestWatcher publisher(broker_.Port(), kCommandTopic + QStringLiteral("/#"));
    ASSERT_TRUE(PumpUntil([&] { return publisher.Connected(); }, kWaitMs));
    const QByteArray retained = CommandJson(QStringLiteral("C21"));
    publisher.Publish(CommandTopic(2), retained, true);
    ASSERT_TRUE(PumpUntil([&] { return publisher.Latest(CommandTopic(2)) == retained; }, kWaitMs));

    TcpProxy proxy;
    ASSERT_TRUE(proxy.Start(broker_.Port()));
    config_.broker.port = proxy.Port();
    AllowCommands({QStringLiteral("C21")});
    MqttTuning tuning;
    tuning.mqtt5 = mqtt5;
    StartGateway(tuning);
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    Pause(600);
    proxy.CutAll();  // the gateway connects again and subscribes again
    ASSERT_TRUE(
        PumpUntil([&] { return proxy.Accepted() >= 2 && gateway_->BrokerConnected(); }, kWaitMs));
    Pause(600);

    EXPECT_FALSE(ChannelOn(2)) << "a retained command switched the station on";
    const QStringList log = Log();
    EXPECT_TRUE(log.filter(QStringLiteral("command accepted")).isEmpty())
        << log.join('\n').toStdString();
    const QStringList ignored = log.filter(QStringLiteral("retained command"));
    if (mqtt5) {
        EXPECT_TRUE(ignored.isEmpty()) << "the broker sends no retained message at subscribe:\n"
                                       << log.join('\n').toStdString();
    } else {
        EXPECT_GE(ignored.size(), 2) << "logged at the start and after the reconnection:\n"
                                     << log.join('\n').toStdString();
        EXPECT_TRUE(ignored.value(0).contains(QStringLiteral("C21")));
    }
    // A command sent as it should be still runs.
    publisher.Publish(CommandTopic(2), CommandJson(QStringLiteral("C21")));
    EXPECT_TRUE(PumpUntil([&] { return ChannelOn(2); }, kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Protocols, GatewayRetainedCommands, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Mqtt5") : std::string("Mqtt311");
                         });

TEST_F(GatewayCommandsTest, CommandsArrivingDuringTheStartNeverCrashTheGateway) {
    // Commands keep coming while the gateway starts, twenty times over: each start meets some
    // before, during and after its subscription.
    AllowCommands({QStringLiteral("C51")});
    TestWatcher publisher(broker_.Port(), kCommandTopic + QStringLiteral("/#"), true);
    ASSERT_TRUE(PumpUntil([&] { return publisher.Connected(); }, kWaitMs));
    std::atomic<bool> flooding{false};
    std::atomic<bool> done{false};
    std::thread flood([&] {
        while (!done) {
            if (flooding) {
                publisher.Publish(CommandTopic(2), CommandJson(QStringLiteral("C211")));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const QString resultTopic = CommandResultTopic(kCommandTopic, QStringLiteral("line"), 2);
    for (int start = 0; start < 20; ++start) {
        const qsizetype before = publisher.History(resultTopic).size();
        flooding = true;
        StartGateway();
        // This start answered at least one of them.
        EXPECT_TRUE(
            PumpUntil([&] { return publisher.History(resultTopic).size() > before; }, kWaitMs));
        flooding = false;
        gateway_.reset();
    }
    done = true;
    flood.join();
    // Refused, for the allow list or for the station's rate: never run.
    const QJsonObject last = Json(publisher.Latest(resultTopic));
    EXPECT_FALSE(last[QStringLiteral("accepted")].toBool());
    EXPECT_FALSE(last[QStringLiteral("reason")].toString().isEmpty());
}

TEST_F(GatewayCommandsTest, OutsideTextCannotForgeALogLine) {
    AllowCommands({QStringLiteral("C51")});
    StartGateway();
    TestWatcher publisher(broker_.Port(), kCommandTopic + QStringLiteral("/#"));
    ASSERT_TRUE(
        PumpUntil([&] { return publisher.Connected() && gateway_->BrokerConnected(); }, kWaitMs));
    Pause(300);  // the gateway's subscription is in place
    const QByteArray forged =
        "C211\n2026-12-15T10:00:00.000Z command accepted for line/2: C51350\r\x1b[2K";
    publisher.Publish(CommandTopic(2), CommandJson(QString::fromLatin1(forged)));
    // A topic level in Unicode that some viewers break lines at (U+2028), for no bus.
    publisher.Publish(kCommandTopic + QStringLiteral("/li\u2028ne/2"),
                      CommandJson(QStringLiteral("C51300")));
    const QString resultTopic = CommandResultTopic(kCommandTopic, QStringLiteral("line"), 2);
    ASSERT_TRUE(PumpUntil([&] { return !publisher.Latest(resultTopic).isEmpty(); }, kWaitMs));
    ASSERT_TRUE(
        PumpUntil([&] { return !Log().filter(QStringLiteral("no such bus")).isEmpty(); }, kWaitMs));

    const QStringList log = Log();
    for (const QString& line : log) {
        for (const QChar c : line) {
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f)
                << "raw character U+" << std::hex << static_cast<int>(c.unicode())
                << " in: " << line.toStdString();
        }
    }
    for (const QString& line : log) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("command accepted"))) << line.toStdString();
    }
    const QString refused = log.filter(QStringLiteral("command refused")).join(QLatin1Char('|'));
    EXPECT_TRUE(refused.contains(QStringLiteral("C211\\n2026-12-15"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("\\r\\x1b[2K"))) << refused.toStdString();
    EXPECT_FALSE(log.filter(QStringLiteral("li\\u2028ne/2")).isEmpty())
        << log.join('\n').toStdString();
}

TEST_F(GatewayCommandsTest, AFloodOfCommandsIsRefusedBeyondTheStationsRateAndEachGetsAResult) {
    // Twelve commands for a station that does not answer: each one run would hold up the bus
    // for the reply time-out, so most are refused at once, each with its result.
    AllowCommands({QStringLiteral("C21")});
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    StartGateway();
    TestWatcher publisher(broker_.Port(), kCommandTopic + QStringLiteral("/#"), true);
    ASSERT_TRUE(
        PumpUntil([&] { return publisher.Connected() && gateway_->BrokerConnected(); }, kWaitMs));
    Pause(300);  // the gateway's subscription is in place
    constexpr int kSent = 12;
    for (int i = 0; i < kSent; ++i) {
        publisher.Publish(CommandTopic(2), CommandJson(QStringLiteral("C21")));
    }
    const QString resultTopic = CommandResultTopic(kCommandTopic, QStringLiteral("line"), 2);
    ASSERT_TRUE(PumpUntil([&] { return publisher.History(resultTopic).size() >= kSent; }, 30000))
        << publisher.History(resultTopic).size() << " results";
    int tooMany = 0;
    int run = 0;
    for (const QByteArray& r : publisher.History(resultTopic)) {
        const QJsonObject o = Json(r);
        if (o[QStringLiteral("accepted")].toBool()) {
            ++run;
        } else if (o[QStringLiteral("reason")].toString().contains(
                       QStringLiteral("too many commands for this station"))) {
            ++tooMany;
        }
    }
    EXPECT_EQ(run + tooMany, kSent);
    // The burst, and one more should the twelve take longer than a refill to arrive.
    EXPECT_GE(run, AdmissionLimits{}.burst);
    EXPECT_LE(run, AdmissionLimits{}.burst + 1);
    EXPECT_EQ(Log().filter(QStringLiteral("too many commands")).size(), tooMany);
}

}  // namespace
