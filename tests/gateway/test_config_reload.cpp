// What a reload tells the broker: only the availability that the new configuration no longer
// serves is left behind, and only a change of broker makes the old one say goodbye to all.
#include <gtest/gtest.h>

#include <ostream>

#include "config_reload.h"
#include "ha_discovery.h"

namespace {

// Builds just enough configuration for topic names: prefix, client id, and named buses with
// station addresses. For example, {{"a", {1, 2}}} becomes one bus "a" with two stations, at
// addresses 1 and 2.
GatewayConfig Config(const char* prefix, const char* clientId,
                     std::vector<std::pair<const char*, std::vector<int>>> buses) {
    GatewayConfig config;
    config.broker.topicPrefix = QString::fromLatin1(prefix);
    config.broker.clientId = QString::fromLatin1(clientId);
    for (const auto& [name, addresses] : buses) {
        BusConfig bus;
        bus.name = QString::fromLatin1(name);
        for (const int address : addresses) {
            // The model is the same for each station, so two configurations can differ only in
            // prefix, client id, bus names and addresses.
            bus.stations.push_back({StationModel::Da3480, 3480, address});
        }
        config.buses.push_back(bus);
    }
    return config;
}

// The set holds full topic names, and a topic reported beyond them fails the case just as a
// missing one does.
struct LeftCase {
    const char* name;
    GatewayConfig current;
    GatewayConfig next;
    std::set<QString> left;
};

void PrintTo(const LeftCase& c, std::ostream* os) {
    *os << c.name;
}

class TopicsLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(TopicsLeft, AreWhatTheNextConfigurationNoLongerServes) {
    // The order of the arguments matters: topics of the first configuration that are absent from
    // the second are left behind. StationAdded shows that a topic only the second one has does not
    // count.
    EXPECT_EQ(TopicsLeftBehind(GetParam().current, GetParam().next), GetParam().left);
}

// In StationDropped, bus "b" also has a station 2, which shows that a station is identified by bus
// and address together. A new client id leaves only the gateway's own state topic behind, because
// station topics do not contain it. A new prefix moves everything, so both kinds are left.
INSTANTIATE_TEST_SUITE_P(Cases, TopicsLeft,
                         ::testing::Values(LeftCase{"SameFile",
                                                    Config("zr", "gw", {{"a", {1, 2}}}),
                                                    Config("zr", "gw", {{"a", {1, 2}}}),
                                                    {}},
                                           LeftCase{"StationAdded",
                                                    Config("zr", "gw", {{"a", {1}}}),
                                                    Config("zr", "gw", {{"a", {1, 2}}}),
                                                    {}},
                                           LeftCase{"StationDropped",
                                                    Config("zr", "gw", {{"a", {1, 2}}, {"b", {2}}}),
                                                    Config("zr", "gw", {{"a", {1}}, {"b", {2}}}),
                                                    {"zr/a/2/availability"}},
                                           LeftCase{"BusRenamed",
                                                    Config("zr", "gw", {{"a", {1}}}),
                                                    Config("zr", "gw", {{"c", {1}}}),
                                                    {"zr/a/1/availability"}},
                                           LeftCase{"ClientIdChanged",
                                                    Config("zr", "gw", {{"a", {1}}}),
                                                    Config("zr", "gw2", {{"a", {1}}}),
                                                    {"zr/gateway/gw"}},
                                           LeftCase{"PrefixChanged",
                                                    Config("zr", "gw", {{"a", {1}}}),
                                                    Config("plant", "gw", {{"a", {1}}}),
                                                    {"zr/gateway/gw", "zr/a/1/availability"}}),
                         [](const ::testing::TestParamInfo<LeftCase>& info) {
                             return info.param.name;
                         });

TEST(SameBroker, IsTheSameHostAndPort) {
    BrokerConfig a;
    BrokerConfig b;
    EXPECT_TRUE(SameBroker(a, b));
    b.clientId = QStringLiteral("other");
    b.username = QStringLiteral("user");
    EXPECT_TRUE(SameBroker(a, b)) << "the same broker under another name still holds the topics";
    // Host names are compared without regard to case.
    b.host = QStringLiteral("LOCALHOST");
    a.host = QStringLiteral("localhost");
    EXPECT_TRUE(SameBroker(a, b));
    b.port = 1884;
    EXPECT_FALSE(SameBroker(a, b));
    // The port is made equal again so that the host is the only difference left for the last
    // check.
    b.port = a.port;
    b.host = QStringLiteral("broker.example");
    EXPECT_FALSE(SameBroker(a, b));
}

TEST(DiscoveryLeftBehind, IsEveryConfigOfADroppedStationAndAllOfThemWhenDiscoveryGoesOff) {
    GatewayConfig current = Config("zr", "gw", {{"a", {1, 2}}});
    // Discovery is on in both configurations at first, so the dropped station 2 is the only cause
    // of leftovers.
    current.discovery.homeAssistant = true;
    GatewayConfig next = Config("zr", "gw", {{"a", {1}}});
    next.discovery.homeAssistant = true;
    const std::set<QString> left = DiscoveryTopicsLeftBehind(current, next);
    // An empty set would let the loop below pass without checking anything.
    ASSERT_FALSE(left.empty());
    // The node id is made from client id, bus and address, and it is searched for within each
    // topic to tell which station the topic belongs to.
    const QString node = DiscoveryNodeId(QStringLiteral("gw"), QStringLiteral("a"), 2);
    const QString kept = DiscoveryNodeId(QStringLiteral("gw"), QStringLiteral("a"), 1);
    for (const QString& topic : left) {
        EXPECT_TRUE(topic.contains(node)) << topic.toStdString();
        EXPECT_FALSE(topic.contains(kept)) << topic.toStdString();
    }
    // Every config of station 2, and nothing else.
    size_t ofStation2 = 0;
    // The loop above shows that nothing foreign is in the set. Counting the messages of station 2
    // in the full discovery list shows that none of its topics is missing.
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(current)) {
        ofStation2 += m.topic.contains(node) ? 1 : 0;
    }
    EXPECT_EQ(left.size(), ofStation2);
    // Comparing a configuration with itself must leave nothing to clear.
    EXPECT_TRUE(DiscoveryTopicsLeftBehind(next, next).empty());

    // Station 1 is still configured here, but with discovery off its topics are left behind too.
    // The count must equal the whole discovery list of the current configuration.
    next.discovery.homeAssistant = false;
    EXPECT_EQ(DiscoveryTopicsLeftBehind(current, next).size(),
              HomeAssistantDiscovery(current).size());
}

}  // namespace
