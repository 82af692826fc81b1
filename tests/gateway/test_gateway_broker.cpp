// The gateway against a real Mosquitto broker on a free loopback port, with simulated stations
// on pseudo-terminal buses: what a dashboard subscribing to the broker would see.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <ostream>

#include <memory>

#include "gateway_broker_rig.h"
#include "serial_open.h"

namespace {

// The fields of a status message that a simulated station makes predictable. The temperature is in
// the station's own unit, so it is read together with unit.
struct ExpectedChannel {
    int address;
    int channel;
    const char* model;
    const char* unit;
    int temperature;
    const char* tool;
};

// Checks one status object field by field with non-fatal expectations, so one run reports all the
// differences at once.
void ExpectChannel(const QJsonObject& o, const ExpectedChannel& e) {
    // Adds the whole JSON object to each failure message inside this function, which shows which
    // station and channel was being checked.
    SCOPED_TRACE(QJsonDocument(o).toJson().toStdString());
    EXPECT_EQ(o[QStringLiteral("model")].toString().toStdString(), e.model);
    EXPECT_EQ(o[QStringLiteral("address")].toInt(), e.address);
    EXPECT_EQ(o[QStringLiteral("channel")].toInt(), e.channel);
    EXPECT_EQ(o[QStringLiteral("unit")].toString().toStdString(), e.unit);
    EXPECT_EQ(o[QStringLiteral("temperature")].toInt(), e.temperature);
    EXPECT_EQ(o[QStringLiteral("run_status")].toString().toStdString(), "Normal");
    EXPECT_EQ(o[QStringLiteral("tool")].toString().toStdString(), e.tool);
    // The time changes from run to run, so only its presence is checked.
    EXPECT_FALSE(o[QStringLiteral("time")].toString().isEmpty());
}

// A line that opens but refuses its settings, as an adapter that cannot do the baud rate.
class SettingsRefusingLink final : public IBusLink {
  public:
    // Takes ownership of the real link and passes the calls on to it. Only the outcome of Open is
    // altered.
    explicit SettingsRefusingLink(std::unique_ptr<IBusLink> line) : line_(std::move(line)) {}
    // Returning true with an error text set stands for a line that is usable but did not accept
    // its settings. The return value decides whether the bus is used, and the text only gets
    // logged.
    bool Open(QString* error) override {
        const bool open = line_->Open(error);
        // A link that failed to open keeps its own error text, and a caller may pass null when it
        // does not want one.
        if (open && error != nullptr) {
            *error = SetStateFailText(22);
        }
        return open;
    }
    void Close() override { line_->Close(); }
    bool IsOpen() const override { return line_->IsOpen(); }
    ITransport& Transport() override { return line_->Transport(); }

  private:
    std::unique_ptr<IBusLink> line_;
};

TEST_F(GatewayBrokerTest, ALineThatRefusesItsSettingsIsLoggedAndUsed) {
    // The factory wraps the link the gateway would normally make, so the rest of the path, from
    // polling to publishing, is the real one.
    StartGateway({}, [](const BusConfig& bus, QString* error) -> std::unique_ptr<IBusLink> {
        return std::make_unique<SettingsRefusingLink>(MakeGatewayBusLink(bus, error));
    });
    // The whole filtered list is compared, so the message must appear exactly once. The 22 given
    // to SetStateFailText is the code at the end of the line.
    EXPECT_EQ(Log().filter(QStringLiteral("refused its settings")),
              QStringList{QStringLiteral(
                  "bus line: the line refused its settings: SetState(115200, 0, 8, 0), Fail. "
                  "Code:22")});
    // Going online proves that the gateway polls over the line in spite of the refused settings.
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    EXPECT_TRUE(
        WaitFor(watcher, Availability(1), [](const QByteArray& p) { return p == "online"; }));
}

TEST_F(GatewayBrokerTest, RetainedStatusOfTwoStationsReachesALateSubscriber) {
    StartGateway();
    {
        // The first watcher only waits until station 2 has been published and then goes out of
        // scope, so the next one starts with no messages of its own.
        TestWatcher first(broker_.Port(), kPrefix + QStringLiteral("/#"));
        ASSERT_TRUE(WaitFor(first, Status(2, 1), [](const QByteArray& p) { return !p.isEmpty(); }));
    }
    // Subscribed after the fact: only retained messages can bring these.
    TestWatcher late(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(PumpUntil([&] { return late.Snapshot().size() >= 7; }, kWaitMs));
    // Both stations are at the same temperature: 25 C is 25 * 9 / 5 + 32 = 77 F, and the 3420
    // reports in Fahrenheit.
    const ExpectedChannel expected[] = {
        {1, 1, "3480", "C", 25, "ZR_K210"},
        {1, 2, "3480", "C", 25, "ZR_K210"},
        {2, 1, "3420", "F", 77, "ZR_M300"},
    };
    for (const ExpectedChannel& e : expected) {
        ExpectChannel(Json(late.Latest(Status(e.address, e.channel))), e);
    }
    // An absent topic reads as an empty payload.
    EXPECT_TRUE(late.Latest(Status(2, 2)).isEmpty()) << "a 3420 has one channel";
    EXPECT_EQ(late.Latest(Availability(1)), "online");
    EXPECT_EQ(late.Latest(Availability(2)), "online");
    EXPECT_EQ(late.Latest(GatewayStateTopic(kPrefix, QStringLiteral("gw-test"))), "online");
    const QJsonObject counters =
        Json(late.Latest(CountersTopic(kPrefix, QStringLiteral("line"), 1)));
    // The number of polls by now depends on timing, so answered has only a lower bound. Failures
    // have no such excuse and must be zero.
    EXPECT_GE(counters[QStringLiteral("answered")].toInt(), 1);
    EXPECT_EQ(counters[QStringLiteral("failed")].toInt(), 0);
}

TEST_F(GatewayBrokerTest, StationThatStopsAnsweringGoesOfflineAndComesBack) {
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "online"; }));

    // Only address 2 falls silent. The bus stays open, so this exercises the offline state of one
    // station and not that of a whole bus.
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    ASSERT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "offline"; }));
    EXPECT_EQ(watcher.Latest(Availability(1)), "online") << "its neighbour still answers";
    // The counters of the failing poll are published just after its "offline".
    const int offlineAfter = config_.offlineAfter;
    // A station is declared offline after this many failed polls, so its failed counter must have
    // reached at least that number.
    EXPECT_TRUE(WaitFor(watcher, CountersTopic(kPrefix, QStringLiteral("line"), 2),
                        [offlineAfter](const QByteArray& p) {
                            return Json(p)[QStringLiteral("failed")].toInt() >= offlineAfter;
                        }));

    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.ClearFault(); });
    EXPECT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "online"; }));
}

TEST_F(GatewayBrokerTest, BusThatVanishesGoesOfflineAndIsReopenedWhenItReturns) {
    // The gateway opens the bus through a link name, as a udev rule names an adapter; the
    // adapter comes back as another pseudo-terminal behind the same name.
    QTemporaryDir dir;
    const QString linkName = dir.filePath(QStringLiteral("adapter"));
    ASSERT_TRUE(QFile::link(config_.buses[0].port, linkName));
    // The link name has to be in the configuration before the gateway starts, because the gateway
    // will open the bus again by this name.
    config_.buses[0].port = linkName;
    StartGateway();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    ASSERT_TRUE(
        WaitFor(watcher, Availability(1), [](const QByteArray& p) { return p == "online"; }));

    // Losing the terminal takes both stations down, unlike the silent station in the test above.
    sims_.Unplug(0);
    EXPECT_TRUE(
        WaitFor(watcher, Availability(1), [](const QByteArray& p) { return p == "offline"; }));
    EXPECT_TRUE(
        WaitFor(watcher, Availability(2), [](const QByteArray& p) { return p == "offline"; }));

    // The copy has the same stations, so the returning adapter carries the same addresses. It
    // becomes simulated bus 1, while the unplugged one keeps index 0.
    BusConfig again = config_.buses[0];
    QString error;
    ASSERT_TRUE(sims_.Add(again, &error)) << error.toStdString();
    // Tool 5 marks the new terminal, so that a status from it can be told from one retained from
    // before. It is set before the link is switched, so the first poll already sees it.
    sims_.Bus(1).WithStation(1, [](SimStation& s) { s.SetTool(1, 5); });
    // QFile::link does not replace an existing name, so the old link has to go first.
    ASSERT_TRUE(QFile::remove(linkName));
    ASSERT_TRUE(QFile::link(sims_.Buses()[1].port, linkName));
    EXPECT_TRUE(
        WaitFor(watcher, Availability(1), [](const QByteArray& p) { return p == "online"; }));
    // Availability alone would not show which terminal is being read. Tool code 5 can only come
    // from the new one.
    EXPECT_TRUE(WaitFor(watcher, Status(1, 1), [](const QByteArray& p) {
        return Json(p)[QStringLiteral("tool_code")].toInt() == 5;
    }));
    const QStringList log = Log();
    // The two filters are chained, so a single log line has to contain both texts.
    EXPECT_FALSE(log.filter(QStringLiteral("bus line")).filter(QStringLiteral("gone")).isEmpty());
    EXPECT_FALSE(log.filter(QStringLiteral("bus line is back")).isEmpty());
}

TEST_F(GatewayBrokerTest, BrokerRestartLosesNoStationsLatestState) {
    StartGateway();
    {
        TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
        ASSERT_TRUE(
            WaitFor(watcher, Status(2, 1), [](const QByteArray& p) { return !p.isEmpty(); }));
    }
    broker_.Stop();  // no persistence: everything retained is gone with it
    // While the broker is away the stations change and the gateway keeps polling.
    sims_.Bus(0).WithStation(1, [](SimStation& s) { s.SetTool(2, 4); });
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetTool(1, 5); });
    // The gateway must have noticed the loss first, or the wait below would partly run with it
    // still believing itself connected.
    ASSERT_TRUE(PumpUntil([&] { return !gateway_->BrokerConnected(); }, kWaitMs));
    // The condition is never true, so this keeps the event loop running for the full 600 ms.
    PumpUntil([] { return false; }, 600);  // a few polling rounds without a broker

    QString error;
    ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return gateway_->BrokerConnected(); }, kWaitMs));
    TestWatcher after(broker_.Port(), kPrefix + QStringLiteral("/#"));
    // A status that has not arrived yet gives tool code 0, which matches none of the expected
    // values, so the wait simply goes on.
    const auto tool = [&](int address, int channel) {
        return Json(after.Latest(Status(address, channel)))[QStringLiteral("tool_code")].toInt();
    };
    EXPECT_TRUE(PumpUntil(
        [&] {
            // Channel 1 of station 1 was not changed, yet it has to come back too. The broker lost
            // everything, so publishing only the changes would leave gaps.
            return tool(1, 1) == 1 && tool(1, 2) == 4 && tool(2, 1) == 5 &&
                   after.Latest(Availability(1)) == "online" &&
                   after.Latest(Availability(2)) == "online";
        },
        kWaitMs));
    EXPECT_EQ(after.Latest(GatewayStateTopic(kPrefix, QStringLiteral("gw-test"))), "online");
    EXPECT_FALSE(Log().filter(QStringLiteral("cannot be reached")).isEmpty());
}

TEST_F(GatewayBrokerTest, DemoGatewayThatDiesIsMarkedOfflineByItsLastWill) {
    TestWatcher watcher(broker_.Port(), QStringLiteral("zr/demo/#"));
    QProcess demo;
    // The gateway runs as a separate process here so that it can be killed without taking the test
    // down with it.
    demo.start(QStringLiteral(ZR_GATEWAY_PATH),
               {QStringLiteral("--demo"), QStringLiteral("--broker"),
                QStringLiteral("127.0.0.1:%1").arg(broker_.Port())});
    ASSERT_TRUE(demo.waitForStarted(5000));
    const QString state = QStringLiteral("zr/demo/gateway/zr_gateway_demo");
    // The online state has to be seen before the kill, since the offline message is only
    // meaningful as a change from it.
    ASSERT_TRUE(WaitFor(watcher, state, [](const QByteArray& p) { return p == "online"; }));
    EXPECT_TRUE(
        WaitFor(watcher, QStringLiteral("zr/demo/demo7640/2/3/status"),
                [](const QByteArray& p) { return Json(p)[QStringLiteral("model")] == "7640"; }));
    // A process killed this way cannot send the MQTT disconnect message, so the broker publishes
    // the last will that was registered at connection time.
    demo.kill();  // no clean stop: only the broker can tell
    demo.waitForFinished(5000);
    EXPECT_TRUE(WaitFor(watcher, state, [](const QByteArray& p) { return p == "offline"; }));
}

// The expected text is looked up in the result field of an accepted command and in the reason
// field of a refused one.
struct CommandCase {
    const char* name;
    const char* sent;
    bool accepted;
    const char* expectInResult;  // reason or result text
    int setTempAfter;            // channel 1 of the 3420 at address 2; 600 is untouched
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture takes no parameters, so the parameter interface is added by a second base
// class.
class GatewayCommandTest : public GatewayBrokerTest,
                           public ::testing::WithParamInterface<CommandCase> {};

// The cases take a command through two gates. C211 fails at the allow list. C51999 has an allowed
// code, but 999 is above 896 and is refused as an input error. C51700 passes both and changes the
// set temperature from 600 to 700.
TEST_P(GatewayCommandTest, OnlyAllowedAndCheckedCommandsReachTheStation) {
    const CommandCase& c = GetParam();
    config_.commands.topic = kCommandTopic;
    // This must be set before the gateway starts. Entries are command codes without their values,
    // so C51 admits C51700 as well as C51999.
    config_.commands.allowedCodes = {QStringLiteral("C51")};
    StartGateway();
    TestWatcher watcher(broker_.Port(), kCommandTopic + QStringLiteral("/#"));
    // Publishing needs the watcher's connection and receiving needs the gateway's, so both are
    // awaited.
    ASSERT_TRUE(
        PumpUntil([&] { return watcher.Connected() && gateway_->BrokerConnected(); }, kWaitMs));
    PumpUntil([] { return false; }, 300);  // the gateway's subscription is in place

    const QString resultTopic = CommandResultTopic(kCommandTopic, QStringLiteral("line"), 2);
    // The bus name and the station address in the topic choose the target, and the payload holds
    // only the command.
    watcher.Publish(kCommandTopic + QStringLiteral("/line/2"),
                    CommandJson(QString::fromLatin1(c.sent)));
    ASSERT_TRUE(WaitFor(watcher, resultTopic, [](const QByteArray& p) { return !p.isEmpty(); }));
    const QJsonObject result = Json(watcher.Latest(resultTopic));
    EXPECT_EQ(result[QStringLiteral("accepted")].toBool(), c.accepted);
    const QString text =
        result[c.accepted ? QStringLiteral("result") : QStringLiteral("reason")].toString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.expectInResult))) << text.toStdString();

    // Gives a command that slipped through time to reach the station, so an unchanged temperature
    // means something.
    PumpUntil([] { return false; }, 300);
    int setTemp = 0;
    bool on = true;
    // The values are copied out inside the callback, which is where the fixture gives access to
    // the station.
    sims_.Bus(0).WithStation(2, [&](SimStation& s) {
        setTemp = s.State().channels[0].setTemp;
        on = s.State().channels[0].on;
    });
    EXPECT_EQ(setTemp, c.setTempAfter);
    EXPECT_FALSE(on) << "nothing switched the channel on";
    // The log is checked for the command text too, in the line that matches the outcome, so a
    // refusal also leaves a trace of what was asked.
    const QString logged = Log()
                               .filter(c.accepted ? QStringLiteral("command accepted")
                                                  : QStringLiteral("command refused"))
                               .join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QString::fromLatin1(c.sent))) << logged.toStdString();
}

// The 3420 at address 2 works in Fahrenheit (302..896).
INSTANTIATE_TEST_SUITE_P(
    Commands, GatewayCommandTest,
    ::testing::Values(CommandCase{"OutsideTheAllowList", "C211", false, "not in the allow list",
                                  600},
                      CommandCase{"AllowedButOutOfRange", "C51999", false, "input error", 600},
                      CommandCase{"AllowedAndInRange", "C51700", true, "done", 700}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace

// The tests pump Qt events and run a QProcess, which need an application object. It must exist
// before the first test and outlive the last.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
