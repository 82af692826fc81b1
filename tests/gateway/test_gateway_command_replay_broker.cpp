// A command acts once or not at all, whatever the path: through a bridge whose plant broker
// restarts, late, repeated, or as a bare text.
#include <gtest/gtest.h>

#include "gateway_broker_rig.h"

namespace {

const QString kPlantCommands = QStringLiteral("plant/line1/command");

class GatewayCommandReplay : public GatewayBrokerTest {
  protected:
    bool ChannelOn(int address) {
        bool on = false;
        sims_.Bus(0).WithStation(address, [&](SimStation& s) { on = s.State().channels[0].on; });
        return on;
    }
    int AcceptedLines(const QString& code) {
        return static_cast<int>(
            Log().filter(QStringLiteral("command accepted for line/2: ") + code).size());
    }
    QString ResultTopic() const {
        return CommandResultTopic(kCommandTopic, QStringLiteral("line"), 2);
    }
    // The gateway running with commands on kCommandTopic and a publisher that keeps every
    // result.
    std::unique_ptr<TestWatcher> StartWithPublisher() {
        AllowCommands({QStringLiteral("C21"), QStringLiteral("C31")});
        StartGateway();
        auto publisher = std::make_unique<TestWatcher>(broker_.Port(),
                                                       kCommandTopic + QStringLiteral("/#"), true);
        EXPECT_TRUE(PumpUntil([&] { return publisher->Connected() && gateway_->BrokerConnected(); },
                              kWaitMs));
        Pause(300);  // the gateway's subscription is in place
        return publisher;
    }
    std::vector<QJsonObject> Results(const TestWatcher& publisher) const {
        std::vector<QJsonObject> results;
        for (const QByteArray& r : publisher.History(ResultTopic())) {
            results.push_back(Json(r));
        }
        return results;
    }
};

// The bridge that docs/gateway.md recommends: the line broker takes the plant's commands in,
// with a session kept over reconnections; the plant broker keeps its retained messages over a
// restart. After the restart the bridge subscribes again and the plant hands the retained
// command on once more: the gateway must not run it again, under either protocol.
class GatewayBridgedCommands : public GatewayCommandReplay,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(GatewayBridgedCommands, ARetainedCommandIsNeverRunAgainAfterThePlantBrokerRestarts) {
    TestBroker plant;
    plant.UsePersistence();
    QString error;
    ASSERT_TRUE(plant.Start(&error)) << error.toStdString();
    broker_.Stop();
    broker_.BridgeTo(plant.Port(), {QStringLiteral("plant/line1/# out 1"),
                                    QStringLiteral("plant/line1/command/# in 1")});
    ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();

    const QString topic = kPlantCommands + QStringLiteral("/line/2");
    TestWatcher onPlant(plant.Port(), QStringLiteral("plant/#"));
    TestWatcher onLine(broker_.Port(), kPlantCommands + QStringLiteral("/#"), true);
    ASSERT_TRUE(PumpUntil([&] { return onPlant.Connected() && onLine.Connected(); }, kWaitMs));
    // The bridge is up once a message published on the plant arrives on the line.
    const QString probe = kPlantCommands + QStringLiteral("/probe");
    ASSERT_TRUE(PumpUntil(
        [&] {
            onPlant.Publish(probe, "up");
            return !onLine.Latest(probe).isEmpty();
        },
        kWaitMs));

    config_.commands.topic = kPlantCommands;
    config_.commands.allowedCodes = {QStringLiteral("C21"), QStringLiteral("C31")};
    MqttTuning tuning;
    tuning.mqtt5 = GetParam();
    StartGateway(tuning);
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    Pause(300);

    // A retained "on" (which publishers should not do), then a live "off". Under MQTT 5 the
    // retain flag comes as published and the gateway drops the command; under 3.1.1 it
    // arrives as a live one and runs, once.
    const bool mqtt5 = GetParam();
    const QByteArray on = CommandJson(QStringLiteral("C21"));
    onPlant.Publish(topic, on, true);
    ASSERT_TRUE(PumpUntil([&] { return onLine.Count(topic, on) == 1; }, kWaitMs));
    if (!mqtt5) {
        ASSERT_TRUE(PumpUntil([&] { return ChannelOn(2); }, kWaitMs))
            << Log().join('\n').toStdString();
    }
    Pause(300);
    onPlant.Publish(topic, CommandJson(QStringLiteral("C31")));
    ASSERT_TRUE(PumpUntil([&] { return AcceptedLines(QStringLiteral("C31")) == 1; }, kWaitMs))
        << Log().join('\n').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return !ChannelOn(2); }, kWaitMs));

    plant.Stop();
    ASSERT_TRUE(plant.Start(&error)) << error.toStdString();
    // The bridge reconnects and the retained "on" comes through to the line once more.
    ASSERT_TRUE(PumpUntil([&] { return onLine.Count(topic, on) >= 2; }, 20000))
        << "the plant's retained command did not come again through the bridge\nline:\n"
        << broker_.Log().toStdString() << "\nplant:\n"
        << plant.Log().toStdString();
    Pause(800);
    EXPECT_FALSE(ChannelOn(2)) << "the retained command ran again:\n"
                               << Log().join('\n').toStdString();
    EXPECT_EQ(AcceptedLines(QStringLiteral("C21")), mqtt5 ? 0 : 1)
        << Log().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Protocols, GatewayBridgedCommands, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Mqtt5") : std::string("Mqtt311");
                         });

TEST_F(GatewayCommandReplay, AStaleCommandAndARepeatedIdAreNotRunAndEachGetsAResult) {
    auto publisher = StartWithPublisher();
    // Issued a minute ago: a copy held up somewhere (a session queue, a bridge).
    publisher->Publish(CommandTopic(2),
                       CommandJson(QStringLiteral("C21"), QStringLiteral("stale-1"),
                                   QDateTime::currentDateTimeUtc().addSecs(-60)));
    // Run once, then the same id again with a fresh time: not run again.
    publisher->Publish(CommandTopic(2), CommandJson(QStringLiteral("C21"), QStringLiteral("on-1")));
    ASSERT_TRUE(PumpUntil([&] { return Results(*publisher).size() >= 2; }, kWaitMs));
    publisher->Publish(CommandTopic(2),
                       CommandJson(QStringLiteral("C31"), QStringLiteral("off-1")));
    ASSERT_TRUE(
        PumpUntil([&] { return !ChannelOn(2) && Results(*publisher).size() >= 3; }, kWaitMs));
    publisher->Publish(CommandTopic(2), CommandJson(QStringLiteral("C21"), QStringLiteral("on-1")));
    ASSERT_TRUE(PumpUntil([&] { return Results(*publisher).size() >= 4; }, kWaitMs));
    Pause(300);

    EXPECT_FALSE(ChannelOn(2)) << "the repeated id switched the station on again";
    EXPECT_EQ(AcceptedLines(QStringLiteral("C21")), 1) << Log().join('\n').toStdString();
    std::map<QString, std::vector<QJsonObject>> byId;
    for (const QJsonObject& r : Results(*publisher)) {
        byId[r[QStringLiteral("id")].toString()].push_back(r);
    }
    ASSERT_EQ(byId[QStringLiteral("stale-1")].size(), 1u);
    const QJsonObject stale = byId[QStringLiteral("stale-1")][0];
    EXPECT_FALSE(stale[QStringLiteral("accepted")].toBool());
    EXPECT_EQ(stale[QStringLiteral("requested")].toString(), QStringLiteral("C21"));
    const QString staleWhy = stale[QStringLiteral("reason")].toString();
    EXPECT_TRUE(staleWhy.contains(QStringLiteral("older than the 10 s window")))
        << staleWhy.toStdString();
    EXPECT_TRUE(staleWhy.contains(QStringLiteral("clocks"))) << staleWhy.toStdString();

    ASSERT_EQ(byId[QStringLiteral("on-1")].size(), 2u);
    EXPECT_TRUE(byId[QStringLiteral("on-1")][0][QStringLiteral("accepted")].toBool());
    EXPECT_EQ(byId[QStringLiteral("on-1")][0][QStringLiteral("result")].toString(),
              QStringLiteral("done"));
    const QJsonObject repeated = byId[QStringLiteral("on-1")][1];
    EXPECT_FALSE(repeated[QStringLiteral("accepted")].toBool());
    EXPECT_TRUE(repeated[QStringLiteral("reason")].toString().contains(
        QStringLiteral("seen within the last hour")))
        << repeated[QStringLiteral("reason")].toString().toStdString();
}

TEST_F(GatewayCommandReplay, AResultNamesItsIdAndTheTextAsRequestedAndAsSent) {
    // Limits 200..400 at the station: a set temperature of 450 goes out clamped.
    sims_.Bus(0).WithStation(2, [](SimStation& s) {
        s.State().channels[0].lower = 200;
        s.State().channels[0].upper = 400;
    });
    AllowCommands({QStringLiteral("C51")});
    StartGateway();
    TestWatcher publisher(broker_.Port(), kCommandTopic + QStringLiteral("/#"), true);
    ASSERT_TRUE(
        PumpUntil([&] { return publisher.Connected() && gateway_->BrokerConnected(); }, kWaitMs));
    Pause(300);
    publisher.Publish(CommandTopic(2),
                      CommandJson(QStringLiteral("C51450"), QStringLiteral("set-1")));
    ASSERT_TRUE(PumpUntil([&] { return !Results(publisher).empty(); }, kWaitMs));
    const QJsonObject r = Results(publisher)[0];
    EXPECT_EQ(r[QStringLiteral("id")].toString(), QStringLiteral("set-1"));
    EXPECT_EQ(r[QStringLiteral("requested")].toString(), QStringLiteral("C51450"));
    EXPECT_EQ(r[QStringLiteral("command")].toString(), QStringLiteral("C51400"));
    EXPECT_EQ(r[QStringLiteral("result")].toString(), QStringLiteral("done"));
}

TEST_F(GatewayCommandReplay, ABareTextIsRefusedWithItsResultUnlessPlainCommandsAreAllowed) {
    auto publisher = StartWithPublisher();
    publisher->Publish(CommandTopic(2), "C21");
    ASSERT_TRUE(PumpUntil([&] { return !Results(*publisher).empty(); }, kWaitMs));
    const QJsonObject refused = Results(*publisher)[0];
    EXPECT_FALSE(refused[QStringLiteral("accepted")].toBool());
    EXPECT_EQ(refused[QStringLiteral("requested")].toString(), QStringLiteral("C21"));
    EXPECT_TRUE(refused[QStringLiteral("reason")].toString().contains(
        QStringLiteral("allow_plain_commands")));
    Pause(300);
    EXPECT_FALSE(ChannelOn(2));

    gateway_.reset();
    config_.commands.allowPlain = true;
    StartGateway();
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    Pause(300);
    publisher->Publish(CommandTopic(2), "C21");
    EXPECT_TRUE(PumpUntil([&] { return ChannelOn(2); }, kWaitMs));
}

}  // namespace
