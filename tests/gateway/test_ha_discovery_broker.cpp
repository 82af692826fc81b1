// Home Assistant discovery against a real Mosquitto broker: the config topics a dashboard reads,
// checked against the status the gateway really publishes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>
#include <set>

#include "broker_fixture.h"
#include "gateway.h"
#include "gateway_topics.h"
#include "sim_bus.h"
#include "simulated_buses.h"

namespace {

// The gateway's own topics live under this prefix and the configs under homeassistant/, so one
// watcher for each tree keeps the two apart.
const QString kPrefix = QStringLiteral("zrha");
const QString kClientId = QStringLiteral("gw-ha");
const QString kBus = QStringLiteral("line");
// Upper bound for a wait on a condition. It only costs this long when the condition never comes
// true.
constexpr int kWaitMs = 10000;
// 3480: 2 channels x 4 entities; 3420: 4; 7640: 4 + air flow + pen; 3310: 4 + suction gun.
constexpr size_t kConfigCount = 23;

// Gives each test its own broker, simulated stations and configuration. The gateway is not started
// in SetUp, so a test can still change config_ before it calls StartGateway.
class HaDiscoveryBrokerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without the broker
        // reports these tests as skipped and not as failed.
        if (TestBroker::Program().isEmpty()) {
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it); "
                            "the broker tests need a real broker";
        }
        QString error;
        // The broker has to run before its port is read into config_ below.
        ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();
        BusConfig bus;
        bus.name = kBus;
        bus.stations = {{StationModel::Da3480, 3480, 1},
                        {StationModel::Di3420, 3420, 2},
                        {StationModel::Ri7640, 7640, 3},
                        {StationModel::Ro3310, 3310, 4}};
        ASSERT_TRUE(sims_.Add(bus, &error)) << error.toStdString();
        // Station 2 is the 3420. Its 77 F are (77 - 32) * 5 / 9 = 25 C, the value the first test
        // looks for in temperature_c.
        sims_.Bus(0).WithStation(2, [](SimStation& s) {
            s.SetUnit(1);
            s.State().channels[0].measured = 77.0;  // room temperature in F: stays there
        });
        sims_.Bus(0).WithStation(3, [](SimStation& s) { s.State().penOn = true; });
        // The buses come from sims_ and not from the local bus, which was never given a port. This
        // has to follow Add.
        config_.buses = sims_.Buses();
        config_.intervalMs = 200;
        config_.reopenMs = 200;
        config_.broker.port = broker_.Port();
        config_.broker.clientId = kClientId;
        config_.broker.topicPrefix = kPrefix;
        // Retry delays far below kWaitMs let many attempts fit into one wait: at 400 ms each,
        // about 25 in ten seconds.
        config_.broker.retryMinMs = 100;
        config_.broker.retryMaxMs = 400;
        config_.discovery.homeAssistant = true;
    }

    // Builds the gateway from config_ as it stands now, so changes to the configuration belong
    // before this call. Log messages are discarded.
    void StartGateway() {
        gateway_ = std::make_unique<Gateway>(config_, [](const QString&) {});
        QString error;
        ASSERT_TRUE(gateway_->Start(&error)) << error.toStdString();
    }

    // Every channel's status and every availability has come.
    static bool StateComplete(const TestWatcher& w) {
        // Address and channel pairs that match the stations in SetUp: the 3480 has channels 1 and
        // 2, the 7640 only channel 3. A station added there needs its pairs here and its entities
        // in kConfigCount.
        const std::pair<int, int> channels[] = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 1}};
        for (const auto& [address, channel] : channels) {
            // An empty payload stands for a topic on which nothing has arrived yet.
            if (w.Latest(StatusTopic(kPrefix, kBus, address, channel)).isEmpty() ||
                w.Latest(AvailabilityTopic(kPrefix, kBus, address)) != "online") {
                return false;
            }
        }
        return w.Latest(GatewayStateTopic(kPrefix, kClientId)) == "online";
    }

    // Members are destroyed in reverse order, so the gateway goes first, while the simulated buses
    // and the broker it talks to still exist.
    TestBroker broker_;
    SimulatedBuses sims_;
    GatewayConfig config_;
    std::unique_ptr<Gateway> gateway_;
};

// What a dashboard does with one config: reads the state topic, renders the template's field,
// and shows the entity only while every availability topic holds its "available" payload.
void CheckConfig(const QString& topic, const QByteArray& payload, const TestWatcher& state,
                 std::set<QString>& uniqueIds) {
    // The caller runs this for each config in a loop, so every failure has to name the config it
    // came from.
    SCOPED_TRACE(topic.toStdString() + " " + payload.toStdString());
    static const QRegularExpression kTopic(
        QStringLiteral("^homeassistant/(sensor|binary_sensor)/[A-Za-z0-9_-]+/[A-Za-z0-9_-]+/"
                       "config$"));
    const QRegularExpressionMatch t = kTopic.match(topic);
    // A fatal check leaves only this function. The caller's loop goes on to the next config.
    ASSERT_TRUE(t.hasMatch());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(doc.isObject());
    const QJsonObject o = doc.object();

    // toString() gives an empty string for a missing key and for a value that is no string, so one
    // check covers absent, empty and wrongly typed.
    for (const char* key : {"name", "unique_id", "state_topic", "value_template"}) {
        EXPECT_FALSE(o[QLatin1String(key)].toString().isEmpty()) << key;
    }
    // The set belongs to the caller and is carried from config to config, which makes this a check
    // across all of them.
    EXPECT_TRUE(uniqueIds.insert(o[QStringLiteral("unique_id")].toString()).second);
    const QJsonObject device = o[QStringLiteral("device")].toObject();
    EXPECT_FALSE(device[QStringLiteral("identifiers")].toArray().isEmpty());
    EXPECT_FALSE(device[QStringLiteral("name")].toString().isEmpty());
    EXPECT_FALSE(device[QStringLiteral("model")].toString().isEmpty());

    EXPECT_EQ(o[QStringLiteral("availability_mode")].toString(), QStringLiteral("all"));
    const QJsonArray availability = o[QStringLiteral("availability")].toArray();
    ASSERT_EQ(availability.size(), 2);
    std::set<QString> availabilityTopics;
    for (const QJsonValue& a : availability) {
        const QString at = a[QStringLiteral("topic")].toString();
        availabilityTopics.insert(at);
        // Compares the payload last seen on the topic with the one that means available. The
        // caller must have waited for StateComplete, or a topic could still be empty here.
        EXPECT_EQ(QString::fromUtf8(state.Latest(at)),
                  a[QStringLiteral("payload_available")].toString())
            << at.toStdString();
        EXPECT_EQ(a[QStringLiteral("payload_not_available")].toString(), kOffline);
    }
    // There are exactly two entries. One must be the gateway's state and, by the check further
    // down, the other the station's availability. The same topic given twice would leave one of
    // the two counts at 0.
    EXPECT_EQ(availabilityTopics.count(GatewayStateTopic(kPrefix, kClientId)), 1u);

    const QString stateTopic = o[QStringLiteral("state_topic")].toString();
    const QByteArray statusPayload = state.Latest(stateTopic);
    ASSERT_FALSE(statusPayload.isEmpty()) << "nothing published on " << stateTopic.toStdString();
    const QJsonObject status = QJsonDocument::fromJson(statusPayload).object();
    // The station's availability topic is the one beside its status topics.
    const QString station = stateTopic.section(QLatin1Char('/'), 0, -3);
    // Section 0 to -3 drops the last two levels of the state topic: a/b/c/d/e becomes a/b/c.
    EXPECT_EQ(availabilityTopics.count(station + QStringLiteral("/availability")), 1u);

    static const QRegularExpression kField(QStringLiteral("value_json\\.([a-z_]+)"));
    const QString valueTemplate = o[QStringLiteral("value_template")].toString();
    // Takes the first field the template names: "{{ value_json.temperature_c }}" gives
    // temperature_c.
    const QRegularExpressionMatch f = kField.match(valueTemplate);
    ASSERT_TRUE(f.hasMatch()) << valueTemplate.toStdString();
    const QString field = f.captured(1);
    ASSERT_TRUE(status.contains(field))
        << field.toStdString() << " is not in " << statusPayload.toStdString();
    if (t.captured(1) == QLatin1String("binary_sensor")) {
        // The status carries a JSON boolean, and the template turns it into text. Home Assistant
        // compares that text with payload_on and payload_off, so the template has to contain the
        // same two words.
        EXPECT_TRUE(status[field].isBool()) << field.toStdString();
        EXPECT_EQ(o[QStringLiteral("payload_on")].toString(), QStringLiteral("ON"));
        EXPECT_EQ(o[QStringLiteral("payload_off")].toString(), QStringLiteral("OFF"));
        EXPECT_TRUE(valueTemplate.contains(QStringLiteral("'ON'")) &&
                    valueTemplate.contains(QStringLiteral("'OFF'")));
    }
    if (o[QStringLiteral("device_class")].toString() == QLatin1String("temperature")) {
        EXPECT_EQ(o[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("\u00B0C"));
        EXPECT_EQ(field, QStringLiteral("temperature_c")) << "the field whose unit is fixed";
        EXPECT_TRUE(status[field].isDouble());
    }
}

TEST_F(HaDiscoveryBrokerTest, EveryConfigIsCompleteAndReadsAFieldTheStatusCarries) {
    StartGateway();
    // The gateway is already running, so what it published before these subscriptions can reach
    // them only as retained messages.
    TestWatcher state(broker_.Port(), kPrefix + QStringLiteral("/#"));
    TestWatcher dashboard(broker_.Port(), QStringLiteral("homeassistant/#"));
    // The state has to be complete first, because CheckConfig looks up the latest payload of each
    // topic a config names.
    ASSERT_TRUE(PumpUntil([&] { return StateComplete(state); }, kWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return dashboard.Snapshot().size() >= kConfigCount; }, kWaitMs))
        << dashboard.Snapshot().size();

    const std::map<QString, QByteArray> configs = dashboard.Snapshot();
    // The wait above ends at 23 or more, so the exact count is what catches a surplus config.
    EXPECT_EQ(configs.size(), kConfigCount);
    std::set<QString> uniqueIds;
    std::set<QString> devices;
    int temperatureSensors = 0;
    for (const auto& [topic, payload] : configs) {
        CheckConfig(topic, payload, state, uniqueIds);
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        // QJsonObject keeps its keys sorted, so equal devices give equal text and fall together in
        // the set.
        devices.insert(QJsonDocument(o[QStringLiteral("device")].toObject()).toJson());
        // The comparison adds 1 for a match and 0 otherwise. The 3480 contributes two, the other
        // three stations one each.
        temperatureSensors += o[QStringLiteral("device_class")] == QStringLiteral("temperature");
    }
    EXPECT_EQ(devices.size(), 4u) << "one device per station";
    EXPECT_EQ(temperatureSensors, 5) << "one per channel";

    // The field the Fahrenheit station's sensor reads holds Celsius.
    const QJsonObject f =
        QJsonDocument::fromJson(state.Latest(StatusTopic(kPrefix, kBus, 2, 1))).object();
    EXPECT_EQ(f[QStringLiteral("unit")].toString(), QStringLiteral("F"));
    EXPECT_EQ(f[QStringLiteral("temperature")].toInt(), 77);
    EXPECT_DOUBLE_EQ(f[QStringLiteral("temperature_c")].toDouble(), 25.0);
}

TEST_F(HaDiscoveryBrokerTest, ConfigsAreRetainedAndSentAgainOnEveryConnection) {
    StartGateway();
    {
        // The inner scope ends this watcher before the broker stops. Its wait shows that the
        // configs were out once before the restart.
        TestWatcher first(broker_.Port(), QStringLiteral("homeassistant/#"));
        ASSERT_TRUE(PumpUntil([&] { return first.Snapshot().size() >= kConfigCount; }, kWaitMs));
    }
    // A broker without persistence forgets everything retained.
    broker_.Stop();
    // Without this wait the gateway might still report the old connection, and the wait for the
    // new one would end at once.
    ASSERT_TRUE(PumpUntil([&] { return !gateway_->BrokerConnected(); }, kWaitMs));
    QString error;
    // The gateway was given the port once, so its reconnection relies on the broker coming back on
    // the same one.
    ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    PumpUntil([] { return false; }, 300);  // the replay after the connection is out
    // Subscribed after the fact: only retained messages can bring these.
    TestWatcher late(broker_.Port(), QStringLiteral("homeassistant/#"));
    EXPECT_TRUE(PumpUntil([&] { return late.Snapshot().size() >= kConfigCount; }, kWaitMs))
        << late.Snapshot().size();
}

TEST_F(HaDiscoveryBrokerTest, OffByDefaultNothingIsPublishedForDashboards) {
    // Replaces what SetUp switched on with the defaults. It has to happen before StartGateway.
    config_.discovery = DiscoveryConfig{};
    StartGateway();
    TestWatcher state(broker_.Port(), kPrefix + QStringLiteral("/#"));
    TestWatcher dashboard(broker_.Port(), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(PumpUntil([&] { return StateComplete(state); }, kWaitMs));
    // The condition is never true, so this just lets 300 ms pass in which a stray config could
    // still arrive. One received message is enough to fail the test.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(dashboard.Received(), 0);
}

}  // namespace
