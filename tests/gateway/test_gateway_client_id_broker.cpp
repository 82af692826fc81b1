// Two gateways with one client id on one broker: each would take the connection from the
// other at once, over and over. They notice, say so and wait longer.
#include <gtest/gtest.h>

#include "gateway_broker_rig.h"

namespace {

class GatewayClientIdTwice : public GatewayBrokerTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(GatewayClientIdTwice, IsLoggedAndBacksOffInsteadOfFlapping) {
    MqttTuning tuning;
    tuning.mqtt5 = GetParam();
    tuning.takenOverWait = std::chrono::milliseconds(20000);
    StartGateway(tuning);
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));

    // The second one serves no bus: only its connection matters here.
    GatewayConfig other = config_;
    other.buses.clear();
    std::mutex otherLock;
    QStringList otherLog;
    Gateway second(other, [&](const QString& line) {
        std::lock_guard lock(otherLock);
        otherLog << line;
    });
    second.SetLinkTuning(tuning);
    QString error;
    ASSERT_TRUE(second.Start(&error)) << error.toStdString();
    const auto all = [&] {
        std::lock_guard lock(otherLock);
        return Log() + otherLog;
    };
    const QString expected = QStringLiteral("another client uses client id gw-test");
    ASSERT_TRUE(PumpUntil([&] { return !all().filter(expected).isEmpty(); }, kWaitMs))
        << all().join('\n').toStdString();
    // With retry_min_ms = 100 they would connect a dozen times a second; once one of them
    // waits, the other keeps its connection.
    const qsizetype connections = all().filter(QStringLiteral("connected to broker")).size();
    Pause(2000);
    const QStringList log = all();
    EXPECT_LE(log.filter(QStringLiteral("connected to broker")).size(), connections + 1)
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(expected).value(0).contains(QStringLiteral("trying again in 20000 ms")))
        << log.join('\n').toStdString();
    // Mosquitto 2.0.11 closes the older connection without the MQTT 5 reason "session taken
    // over" (brokers that send it are told at the first cut); the pattern tells it then.
    const QString why = log.filter(expected).value(0);
    EXPECT_TRUE(why.contains(QStringLiteral("session taken over")) ||
                why.contains(QStringLiteral("3 connections in a row cut at once")))
        << why.toStdString();
    EXPECT_TRUE(gateway_->BrokerConnected() || second.BrokerConnected());
    second.Stop();
}

INSTANTIATE_TEST_SUITE_P(Protocols, GatewayClientIdTwice, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Mqtt5") : std::string("Mqtt311");
                         });

}  // namespace
