#pragma once

// The gateway against a real Mosquitto broker on a free loopback port, with simulated stations on
// a pseudo-terminal bus: the fixture the broker tests share.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <mutex>

#include "broker_fixture.h"
#include "gateway.h"
#include "gateway_topics.h"
#include "sim_bus.h"
#include "simulated_buses.h"

inline const QString kPrefix = QStringLiteral("zrtest");
inline const QString kCommandTopic = QStringLiteral("zrtest-cmd");
inline constexpr int kWaitMs = 10000;

inline QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

class GatewayBrokerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (TestBroker::Program().isEmpty()) {
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it); "
                            "the broker tests need a real broker";
        }
        QString error;
        ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();

        // A 3480 at address 1 and a 3420 at address 2, each with values of its own.
        BusConfig bus;
        bus.name = QStringLiteral("line");
        bus.stations = {{StationModel::Da3480, 3480, 1}, {StationModel::Di3420, 3420, 2}};
        ASSERT_TRUE(sims_.Add(bus, &error)) << error.toStdString();
        SimBus& sim = sims_.Bus(0);
        sim.WithStation(1, [](SimStation& s) {
            s.State().channels[0].setTemp = 333;
            s.State().channels[1].setTemp = 444;
        });
        sim.WithStation(2, [](SimStation& s) {
            s.SetUnit(1);
            s.State().channels[0].setTemp = 600;
            s.State().channels[0].measured = 77.0;  // room temperature in F: stays there
            s.SetTool(1, 3);
        });

        config_.buses = sims_.Buses();
        config_.intervalMs = 200;
        config_.offlineAfter = 2;
        config_.reopenMs = 200;
        config_.broker.port = broker_.Port();
        config_.broker.clientId = QStringLiteral("gw-test");
        config_.broker.topicPrefix = kPrefix;
        config_.broker.retryMinMs = 100;
        config_.broker.retryMaxMs = 400;
    }

    void StartGateway(const MqttTuning& tuning = {},
                      Gateway::LinkFactory factory = MakeGatewayBusLink) {
        gateway_ = std::make_unique<Gateway>(
            config_,
            [this](const QString& line) {
                std::lock_guard lock(logLock_);
                log_ << line;
            },
            std::move(factory));
        gateway_->SetLinkTuning(tuning);
        QString error;
        ASSERT_TRUE(gateway_->Start(&error)) << error.toStdString();
    }

    // Takes commands with these codes on kCommandTopic.
    void AllowCommands(const QStringList& codes) {
        config_.commands.topic = kCommandTopic;
        config_.commands.allowedCodes = codes;
    }
    static QString CommandTopic(int address) {
        return kCommandTopic + QStringLiteral("/line/") + QString::number(address);
    }
    // Runs the event loop for a while: the gateway's buses need it.
    static void Pause(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    QStringList Log() {
        std::lock_guard lock(logLock_);
        return log_;
    }

    // Waits until the watcher's latest message on `topic` satisfies `ok`.
    static bool WaitFor(const TestWatcher& w, const QString& topic,
                        const std::function<bool(const QByteArray&)>& ok) {
        return PumpUntil([&] { return ok(w.Latest(topic)); }, kWaitMs);
    }

    QString Status(int address, int channel) const {
        return StatusTopic(kPrefix, QStringLiteral("line"), address, channel);
    }
    QString Availability(int address) const {
        return AvailabilityTopic(kPrefix, QStringLiteral("line"), address);
    }

    // The gateway goes first: it logs while it stops and talks to the buses and the broker.
    TestBroker broker_;
    SimulatedBuses sims_;
    GatewayConfig config_;
    std::mutex logLock_;
    QStringList log_;
    std::unique_ptr<Gateway> gateway_;
};
