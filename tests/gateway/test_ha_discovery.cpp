/*
 * Checks the Home Assistant configs that HomeAssistantDiscovery builds from a GatewayConfig, with
 * no broker involved. One configuration of four station models goes through the builder, and the
 * topics and JSON payloads that come back are taken apart and compared with literal expectations
 * and with the gateway's own topic functions. The tests that switch discovery on do so in their
 * own copy of the configuration, so they do not affect each other.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <set>

#include "gateway_topics.h"
#include "ha_discovery.h"

namespace {

// The client id holds a '#', which a published MQTT topic must not contain, so gw#1 shows up as
// gw_1 in the node ids expected below. Discovery is left at its defaults.
GatewayConfig FourModels() {
    GatewayConfig config;
    config.broker.clientId = QStringLiteral("gw#1");
    config.broker.topicPrefix = QStringLiteral("plant/line1");
    BusConfig bus;
    bus.name = QStringLiteral("b-1");
    bus.port = QStringLiteral("/dev/null");
    // The expectations find a station by its address: objects[1] belongs to the 3480, objects[2]
    // to the 7640.
    bus.stations = {{StationModel::Da3480, 3480, 1},
                    {StationModel::Ri7640, 7640, 2},
                    {StationModel::Ro3310, 3310, 3},
                    {StationModel::Di3420, 3420, 4}};
    config.buses.push_back(bus);
    return config;
}

TEST(HaDiscovery, NothingUnlessAskedFor) {
    EXPECT_TRUE(HomeAssistantDiscovery(FourModels()).empty());
}

TEST(HaDiscovery, NodeIdKeepsOnlyWhatATopicLevelAccepts) {
    // '#', '/' and the space each become '_', while '_' and '-' stay. Client id, bus and address
    // are then joined by '_'.
    EXPECT_EQ(DiscoveryNodeId(QStringLiteral("gw#1/a b"), QStringLiteral("bench_1-x"), 7),
              QStringLiteral("gw_1_a_b_bench_1-x_7"));
}

TEST(HaDiscovery, EveryStationIsOneDeviceWithItsModelsEntities) {
    GatewayConfig config = FourModels();
    config.discovery.homeAssistant = true;
    config.discovery.prefix = QStringLiteral("ha/test");
    const std::vector<DiscoveryMessage> messages = HomeAssistantDiscovery(config);

    // The address is the last part of the node id, so capture 2 tells which station a message
    // belongs to. Captures 1 and 3 give the component and the object id.
    static const QRegularExpression kTopic(
        QStringLiteral("^ha/test/(sensor|binary_sensor)/gw_1_b-1_([0-9]+)/([a-z0-9_]+)/config$"));
    std::map<int, std::set<QString>> objects;  // address -> object ids
    std::map<int, QJsonValue> devices;
    std::set<QString> uniqueIds;
    for (const DiscoveryMessage& m : messages) {
        const QRegularExpressionMatch t = kTopic.match(m.topic);
        ASSERT_TRUE(t.hasMatch()) << m.topic.toStdString();
        const int address = t.captured(2).toInt();
        objects[address].insert(t.captured(1) + QLatin1Char(':') + t.captured(3));

        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(m.payload, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << m.payload.toStdString();
        // The set outlives the loop, so an id repeated by another station fails as well.
        EXPECT_TRUE(uniqueIds.insert(o[QStringLiteral("unique_id")].toString()).second);
        // All entities of a station share its device; no two stations share one.
        if (devices.count(address) == 0) {
            // The first message of a station sets the device that its later messages are compared
            // with.
            devices[address] = o[QStringLiteral("device")];
        }
        EXPECT_EQ(o[QStringLiteral("device")], devices[address]);
        const QJsonArray availability = o[QStringLiteral("availability")].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0][QStringLiteral("topic")].toString(),
                  GatewayStateTopic(QStringLiteral("plant/line1"), QStringLiteral("gw#1")));
        EXPECT_EQ(availability[1][QStringLiteral("topic")].toString(),
                  AvailabilityTopic(QStringLiteral("plant/line1"), QStringLiteral("b-1"), address));
        EXPECT_EQ(o[QStringLiteral("availability_mode")].toString(), QStringLiteral("all"));
        // The closing slash makes the match end at a topic level, so a station topic ending in 1
        // does not accept one ending in 12.
        EXPECT_TRUE(o[QStringLiteral("state_topic")].toString().startsWith(
            StationTopic(QStringLiteral("plant/line1"), QStringLiteral("b-1"), address) +
            QLatin1Char('/')));
    }
    const std::set<QString> channelOne{"sensor:ch1_temperature", "sensor:ch1_status",
                                       "binary_sensor:ch1_on", "binary_sensor:ch1_locked"};
    std::set<QString> twoChannels = channelOne;
    twoChannels.insert({"sensor:ch2_temperature", "sensor:ch2_status", "binary_sensor:ch2_on",
                        "binary_sensor:ch2_locked"});
    std::set<QString> suctionGun = channelOne;
    suctionGun.insert("binary_sensor:suction_gun_on");
    // The only channel of the 7640 is number 3, so no ch1 ids are expected here.
    const std::set<QString> hotAir{"sensor:ch3_temperature", "sensor:ch3_status",
                                   "binary_sensor:ch3_on",   "binary_sensor:ch3_locked",
                                   "sensor:air_flow",        "binary_sensor:pen_on"};
    // operator[] yields an empty set for an address without messages, so a station left out fails
    // the comparison.
    EXPECT_EQ(objects[1], twoChannels);
    EXPECT_EQ(objects[2], hotAir);
    EXPECT_EQ(objects[3], suctionGun);
    EXPECT_EQ(objects[4], channelOne);
    EXPECT_EQ(devices[2][QStringLiteral("model")].toString(), QStringLiteral("7640"));
    EXPECT_EQ(devices[2][QStringLiteral("identifiers")].toArray(),
              QJsonArray{QStringLiteral("gw_1_b-1_2")});
}

TEST(HaDiscovery, TemperatureSensorReadsTheCelsiusField) {
    GatewayConfig config = FourModels();
    config.discovery.homeAssistant = true;
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(config)) {
        // Only the temperature sensors matter here. The prefix was not set, so the check below
        // also pins the default one.
        if (!m.topic.endsWith(QStringLiteral("_temperature/config"))) {
            continue;
        }
        EXPECT_TRUE(m.topic.startsWith(QStringLiteral("homeassistant/sensor/")));
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        EXPECT_EQ(o[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("\u00B0C"));
        EXPECT_EQ(o[QStringLiteral("device_class")].toString(), QStringLiteral("temperature"));
        // The template reads the field that is in Celsius whatever unit the station uses, which is
        // why the unit can be fixed.
        EXPECT_EQ(o[QStringLiteral("value_template")].toString(),
                  QStringLiteral("{{ value_json.temperature_c }}"));
    }
}

}  // namespace
