// One bus poller against simulated stations in the same process: what it makes of commands,
// checked with the station's own rules as the station reports them, and how often it polls
// stations that do not answer.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "bus_poller.h"
#include "gateway_topics.h"
#include "in_process_transport.h"
#include "sim_bus.h"
#include "slow_kernel_station.h"
#include "usb_bus_link.h"

namespace {

const QString kCommandTopic = QStringLiteral("cmd");
const QString kBus = QStringLiteral("bench");

// A bus that is always open, served by a simulator bus in this process.
class SimLink final : public IBusLink {
  public:
    // A sleeper that does not sleep makes a silent station cost no time.
    explicit SimLink(SimBus& bus, InProcessTransport::Sleeper sleeper = {})
        : transport_(bus, std::move(sleeper)) {}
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

    // Every message so far, in the order they came.
    std::vector<std::pair<QString, QByteArray>> Messages() {
        std::lock_guard lock(lock_);
        return messages_;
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

// A USB report the kernel still holds when the exchange ends may yet reach the station and
// switch it: the result says so instead of a plain failure. One the kernel let go within the
// bound is a plain time-out.
TEST(BusPollerCommand, AReportLeftInTheKernelIsNotAPlainFailure) {
    const QString timeout = QStringLiteral("read fail: timeout. check connect or address");
    for (const KernelHoldCase& c : kKernelHoldCases) {
        SCOPED_TRACE(c.name);
        BusConfig bus;
        bus.name = kBus;
        bus.kind = TransportKind::Usb;
        bus.port = kUsbFirstStation;
        bus.stations = {{StationModel::Di3420, 3420, 1}};
        GatewayConfig config;
        config.buses = {bus};
        config.intervalMs = 60000;
        config.timeoutSeconds = 1;
        config.commands.topic = kCommandTopic;
        config.commands.allowedCodes = {"C42"};
        UsbBusLink link(std::make_shared<SlowKernelStation>(c.kernelDelay, 65), bus.port);
        link.Device().SetSecondLength(kKernelHoldSecond);
        link.Device().SetKernelWriteBound(kKernelHoldBound);
        QString error;
        ASSERT_TRUE(link.Open(&error)) << error.toStdString();
        Recorder recorder;
        BusPoller poller(
            bus, config, link, recorder, [](const QString&) {},
            [] { return QDateTime::currentDateTimeUtc(); });
        poller.QueueCommand(1, QStringLiteral("C421"));
        poller.Start();
        const std::vector<QJsonObject> results =
            recorder.WaitFor(CommandResultTopic(kCommandTopic, kBus, 1), 1);
        poller.Stop();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0][QStringLiteral("accepted")].toBool());
        EXPECT_EQ(results[0][QStringLiteral("result")].toString().toStdString(),
                  (c.mayStillArrive ? timeout + kMayStillReach : timeout).toStdString());
    }
}

// Four stations that do not answer and one that does, on a bus whose exchanges cost no time:
// each round is marked by the live station's counters, polled first in every round.
class SilentStations : public ::testing::Test {
  protected:
    static constexpr int kLive = 1;
    static constexpr int kRounds = 80;
    const std::vector<int> silent_ = {2, 3, 4, 5};

    void SetUp() override {
        ASSERT_TRUE(sim_.AddStation(3420, kLive));
        bus_.name = kBus;
        bus_.port = QStringLiteral("in-process");
        bus_.stations = {{StationModel::Di3420, 3420, kLive}};
        for (int address : silent_) {
            bus_.stations.push_back({StationModel::Di3420, 3420, address});
        }
        config_.buses = {bus_};
        config_.intervalMs = 20;  // a ceiling of 16 rounds
        config_.offlineAfter = 2;
        config_.commands.topic = kCommandTopic;
        config_.commands.allowedCodes = {"C42"};
    }

    // The rounds in which `address` was polled (counted from 1), from the messages so far.
    std::vector<int> PolledIn(int address) {
        const QString live = CountersTopic(config_.broker.topicPrefix, kBus, kLive);
        const QString mine = CountersTopic(config_.broker.topicPrefix, kBus, address);
        std::vector<int> rounds;
        int round = 0;
        for (const auto& [topic, payload] : recorder_.Messages()) {
            if (topic == live) {
                ++round;
            } else if (topic == mine) {
                rounds.push_back(round);
            }
        }
        return rounds;
    }
    // Waits until the live station has been polled in `rounds` rounds.
    void WaitForRounds(int rounds) {
        ASSERT_EQ(recorder_
                      .WaitFor(CountersTopic(config_.broker.topicPrefix, kBus, kLive),
                               static_cast<size_t>(rounds))
                      .size(),
                  static_cast<size_t>(rounds));
    }

    SimBus sim_;
    BusConfig bus_;
    GatewayConfig config_;
    SimLink link_{sim_, [](std::chrono::milliseconds) {}};
    Recorder recorder_;
};

TEST_F(SilentStations, ArePolledLessOftenButAgainAndEveryRoundOnceTheyAnswer) {
    BusPoller poller(
        bus_, config_, link_, recorder_, [](const QString&) {},
        [] { return QDateTime::currentDateTimeUtc(); });
    poller.Start();
    WaitForRounds(kRounds);

    for (int address : silent_) {
        SCOPED_TRACE(address);
        const std::vector<int> rounds = PolledIn(address);
        // Polled in rounds 1, 2, 4, 8, 16, 32, 48, 64 (80 with luck): not every round...
        ASSERT_GE(rounds.size(), 6u);
        EXPECT_LE(rounds.size(), static_cast<size_t>(kRounds / 8));
        // ...with gaps that grow, but never beyond the ceiling, so it is tried again and again.
        for (size_t i = 2; i < rounds.size(); ++i) {
            EXPECT_GE(rounds[i] - rounds[i - 1], rounds[i - 1] - rounds[i - 2]) << i;
            EXPECT_LE(rounds[i] - rounds[i - 1], 16) << i;
        }
        EXPECT_GE(rounds.back(), kRounds - 16) << "no longer tried";
    }
    // The live station's round holds few exchanges beside its own: its updates come at close
    // to the interval however long the silent ones take to time out.
    size_t silentPolls = 0;
    for (int address : silent_) {
        silentPolls += PolledIn(address).size();
    }
    EXPECT_LE(silentPolls, static_cast<size_t>(kRounds / 2));

    // Skipped stations stay offline: no "online" while they sit rounds out.
    for (const auto& [topic, payload] : recorder_.Messages()) {
        if (topic.endsWith(QStringLiteral("/availability")) &&
            topic != AvailabilityTopic(config_.broker.topicPrefix, kBus, kLive)) {
            EXPECT_EQ(payload, "offline") << topic.toStdString();
        }
    }

    // A command to a silent station is still sent, and fails on the link.
    poller.QueueCommand(3, QStringLiteral("C421"));
    const std::vector<QJsonObject> results =
        recorder_.WaitFor(CommandResultTopic(kCommandTopic, kBus, 3), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0][QStringLiteral("accepted")].toBool());
    EXPECT_TRUE(results[0][QStringLiteral("result")].toString().contains(QStringLiteral("timeout")))
        << QJsonDocument(results[0]).toJson().toStdString();

    // Station 4 is back and answers a command: that puts it into the very next round, not the
    // next one of its back-off (round 96).
    ASSERT_TRUE(sim_.AddStation(3420, 4));
    poller.QueueCommand(4, QStringLiteral("C421"));
    const std::vector<QJsonObject> answered =
        recorder_.WaitFor(CommandResultTopic(kCommandTopic, kBus, 4), 1);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0][QStringLiteral("result")].toString(), QStringLiteral("done"));
    const int commandRound = static_cast<int>(
        recorder_.WaitFor(CountersTopic(config_.broker.topicPrefix, kBus, kLive), 0).size());
    WaitForRounds(commandRound + 2);
    const std::vector<std::pair<QString, QByteArray>> messages = recorder_.Messages();
    auto at = std::find_if(messages.begin(), messages.end(), [](const auto& m) {
        return m.first == CommandResultTopic(kCommandTopic, kBus, 4);
    });
    ASSERT_NE(at, messages.end());
    int roundsBetween = 0;
    bool polled = false;
    for (++at; at != messages.end() && !polled; ++at) {
        roundsBetween += at->first == CountersTopic(config_.broker.topicPrefix, kBus, kLive);
        polled = at->first == CountersTopic(config_.broker.topicPrefix, kBus, 4);
    }
    EXPECT_TRUE(polled);
    EXPECT_LE(roundsBetween, 1) << "rounds between its answer and its next poll";

    // Station 2 answers again: polled in every round from its first answer on.
    ASSERT_TRUE(sim_.AddStation(3420, 2));
    WaitForRounds(kRounds + 40);
    poller.Stop();
    const std::vector<int> rounds = PolledIn(2);
    const auto back = std::find_if(rounds.begin(), rounds.end(), [](int r) { return r > kRounds; });
    ASSERT_NE(back, rounds.end());
    EXPECT_LE(*back, kRounds + 16 + 1) << "back within the ceiling";
    // From then on one poll a round, to the last.
    const std::vector<int> after(back, rounds.end());
    ASSERT_GE(after.size(), 2u);
    for (size_t i = 1; i < after.size(); ++i) {
        EXPECT_EQ(after[i] - after[i - 1], 1) << i;
    }
    EXPECT_GE(after.back(), kRounds + 40 - 1);
    QByteArray availability;
    for (const auto& [topic, payload] : recorder_.Messages()) {
        if (topic == AvailabilityTopic(config_.broker.topicPrefix, kBus, 2)) {
            availability = payload;
        }
    }
    EXPECT_EQ(availability, "online");
}

}  // namespace
