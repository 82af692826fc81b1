// One bus poller against simulated stations in the same process: what it makes of commands,
// checked with the station's own rules as the station reports them.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "bus_poller.h"
#include "gateway_topics.h"
#include "in_process_transport.h"
#include "sim_bus.h"

namespace {

const QString kCommandTopic = QStringLiteral("cmd");
const QString kBus = QStringLiteral("bench");

// A bus that is always open, served by a simulator bus in this process.
class SimLink final : public IBusLink {
  public:
    explicit SimLink(SimBus& bus) : transport_(bus) {}
    bool Open(QString*) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    ITransport& Transport() override { return transport_; }

  private:
    InProcessTransport transport_;
};

// Keeps every message; waits for those of a topic.
class Recorder final : public IPublishSink {
  public:
    void Publish(const QString& topic, const QByteArray& payload, Delivery) override {
        {
            std::lock_guard lock(lock_);
            messages_.emplace_back(topic, payload);
        }
        changed_.notify_all();
    }

    // The first `count` messages on `topic`, or fewer after ten seconds.
    std::vector<QJsonObject> WaitFor(const QString& topic, size_t count) {
        std::unique_lock lock(lock_);
        std::vector<QJsonObject> found;
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            found.clear();
            for (const auto& [t, payload] : messages_) {
                if (t == topic) {
                    found.push_back(QJsonDocument::fromJson(payload).object());
                }
            }
            return found.size() >= count;
        });
        return found;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<QString, QByteArray>> messages_;
};

// Runs `commands` for the station at address 1 of `sim` through a poller and hands back their
// results. The commands wait in the queue before the poller starts, so they run before its
// first status query: what the poller knows of the station then comes from the commands' own
// replies.
std::vector<QJsonObject> RunCommands(SimBus& sim, int model, const QStringList& commands) {
    BusConfig bus;
    bus.name = kBus;
    bus.port = QStringLiteral("in-process");
    bus.stations = {{*ModelOfNumber(model), model, 1}};
    GatewayConfig config;
    config.buses = {bus};
    config.intervalMs = 60000;  // one round while the test runs
    config.commands.topic = kCommandTopic;
    config.commands.allowedCodes = {"C41", "C42", "C51", "C53"};
    SimLink link(sim);
    Recorder recorder;
    BusPoller poller(
        bus, config, link, recorder, [](const QString&) {},
        [] { return QDateTime::currentDateTimeUtc(); });
    for (const QString& command : commands) {
        poller.QueueCommand(1, command);
    }
    poller.Start();
    const std::vector<QJsonObject> results = recorder.WaitFor(
        CommandResultTopic(kCommandTopic, kBus, 1), static_cast<size_t>(commands.size()));
    poller.Stop();
    return results;
}

int SetTemperature(SimBus& sim, int channel) {
    int value = 0;
    sim.WithStation(1, [&](SimStation& s) {
        value = s.State().channels[static_cast<size_t>(channel - 1)].setTemp;
    });
    return value;
}

struct Sent {
    const char* command;  // as published
    const char* sentAs;   // as the result names it
};

struct PollerCase {
    const char* name;
    int model;
    int startUnit;  // 0 Celsius, 1 Fahrenheit
    int lower;      // the station's limits of the channel; 0 leaves the station's own
    int upper;
    std::vector<Sent> commands;  // all accepted, in this order
    int setTempAfter;            // of the channel the commands set
};

void PrintTo(const PollerCase& c, std::ostream* os) {
    *os << c.name;
}

class BusPollerCommands : public ::testing::TestWithParam<PollerCase> {};

TEST_P(BusPollerCommands, FollowTheStationsUnitAndLimits) {
    const PollerCase& c = GetParam();
    const int channel = c.model == 7640 ? 3 : 1;
    SimBus sim;
    ASSERT_TRUE(sim.AddStation(c.model, 1));
    sim.WithStation(1, [&](SimStation& s) {
        s.SetUnit(c.startUnit);
        if (c.upper != 0) {
            s.State().channels[static_cast<size_t>(channel - 1)].lower = c.lower;
            s.State().channels[static_cast<size_t>(channel - 1)].upper = c.upper;
        }
    });
    QStringList commands;
    for (const Sent& sent : c.commands) {
        commands << QString::fromLatin1(sent.command);
    }
    const std::vector<QJsonObject> results = RunCommands(sim, c.model, commands);
    ASSERT_EQ(results.size(), c.commands.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(QJsonDocument(results[i]).toJson().toStdString());
        EXPECT_TRUE(results[i][QStringLiteral("accepted")].toBool());
        EXPECT_EQ(results[i][QStringLiteral("command")].toString().toStdString(),
                  c.commands[i].sentAs);
        EXPECT_EQ(results[i][QStringLiteral("result")].toString(), QStringLiteral("done"));
    }
    EXPECT_EQ(SetTemperature(sim, channel), c.setTempAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusPollerCommands,
    ::testing::Values(
        // 600 is outside the Celsius range and inside the Fahrenheit one.
        PollerCase{
            "ToFahrenheitThenSet", 3480, 0, 0, 0, {{"C411", "C411"}, {"C51600", "C51600"}}, 600},
        // The keypad tone's reply tells a station in Fahrenheit that the gateway has not polled.
        PollerCase{
            "AnyReplyTellsTheUnit", 3420, 1, 0, 0, {{"C421", "C421"}, {"C51600", "C51600"}}, 600},
        PollerCase{"AboveTheUpperLimit", 3420, 0, 200, 400, {{"C51450", "C51400"}}, 400},
        PollerCase{"BelowTheLowerLimit", 3480, 0, 200, 400, {{"C51160", "C51200"}}, 200},
        PollerCase{"HotAirAboveTheUpperLimit", 7640, 0, 150, 350, {{"C53450", "C53350"}}, 350}),
    [](const ::testing::TestParamInfo<PollerCase>& info) { return info.param.name; });

TEST(BusPollerCommand, ASetTemperatureIsRefusedWhenTheLimitsCannotBeRead) {
    SimBus sim;
    ASSERT_TRUE(sim.AddStation(3420, 1));
    SimFault refuse;
    refuse.kind = SimFaultKind::Refuse;
    refuse.errorCode = "03";
    refuse.count = 1;  // only the reading of the limits
    sim.WithStation(1, [&](SimStation& s) {
        s.State().channels[0].setTemp = 250;
        s.SetFault(refuse);
    });
    const std::vector<QJsonObject> results = RunCommands(sim, 3420, {QStringLiteral("C51350")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0][QStringLiteral("accepted")].toBool());
    EXPECT_EQ(results[0][QStringLiteral("reason")].toString(),
              QStringLiteral("cannot read the station's limits: refused by the station: "
                             "command can't execute"));
    EXPECT_EQ(SetTemperature(sim, 1), 250);
}

}  // namespace
