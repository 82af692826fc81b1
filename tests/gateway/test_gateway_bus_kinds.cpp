// The whole gateway against a real Mosquitto broker with a UDP bus (the simulator on loopback)
// and a USB bus (the simulated USB station behind the HID backend): what a dashboard sees of
// each, and a command answered on each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>
#include <ostream>

#include "broker_fixture.h"
#include "free_udp_port.h"
#include "gateway.h"
#include "gateway_topics.h"
#include "sim_hid_station.h"
#include "sim_over_udp.h"
#include "udp_socket.h"
#include "usb_bus_link.h"

namespace {

const QString kPrefix = QStringLiteral("zrkinds");
const QString kCommandTopic = QStringLiteral("zrkinds-cmd");
// An upper bound for waits on a condition, which normally end much sooner.
constexpr int kWaitMs = 10000;

// A payload that is not a JSON object gives an empty object, whose fields read as 0 or an empty
// string. Callers therefore fail on the field they compare and not on parsing.
QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// The bus name picks the station under test, and both buses run in either case.
struct KindCase {
    const char* name;
    const char* bus;  // the bus of the station under test
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// A gateway with two buses: "net" over UDP to a 3420 at address 1, "usb" to a 3480 at
// address 1 on the simulated USB station. The UDP bus comes from the configuration as the
// program makes it; the USB bus is the same link on the simulated backend.
class GatewayBusKinds : public ::testing::TestWithParam<KindCase> {
  protected:
    void SetUp() override {
        // The skip leaves SetUp at once and GoogleTest then does not run the test body, so the
        // members set further down are not needed.
        if (TestBroker::Program().isEmpty()) {
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it); "
                            "the broker tests need a real broker";
        }
        QString error;
        ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();
        ASSERT_TRUE(udpSim_.Ok());
        usbSim_.AddStation(3480, 1);
        // Both simulators get the same tool on channel 1, so one set of expectations fits both
        // kinds of bus.
        for (SimBus* bus : {&udpSim_.bus, &usbSim_}) {
            bus->WithStation(1, [](SimStation& s) { s.SetTool(1, 3); });
        }

        BusConfig net;
        net.name = QStringLiteral("net");
        net.kind = TransportKind::Ethernet;
        net.port = QStringLiteral("127.0.0.1:%1").arg(udpSim_.Port());
        // A fixed local port is chosen here so that the second test can occupy exactly this port
        // and take the bus away.
        net.localPort = FreeUdpPort();
        net.stations = {{StationModel::Di3420, 3420, 1}};
        BusConfig usb;
        usb.name = QStringLiteral("usb");
        usb.kind = TransportKind::Usb;
        usb.port = kUsbFirstStation;
        usb.stations = {{StationModel::Da3480, 3480, 1}};
        config_.buses = {net, usb};
        // Short polling, reopening and reconnecting intervals keep the waits in the tests short.
        config_.intervalMs = 200;
        config_.reopenMs = 200;
        config_.broker.port = broker_.Port();
        config_.broker.clientId = QStringLiteral("gw-kinds");
        config_.broker.topicPrefix = kPrefix;
        config_.broker.retryMinMs = 100;
        config_.broker.retryMaxMs = 400;
        config_.commands.topic = kCommandTopic;
        config_.commands.allowedCodes = {QStringLiteral("C51")};

        gateway_ = std::make_unique<Gateway>(
            config_,
            [this](const QString& line) {
                // The log callback may come from a gateway thread while the test reads the list,
                // so both sides take this lock.
                std::lock_guard lock(logLock_);
                log_ << line;
            },
            [this](const BusConfig& bus, QString* why) -> std::unique_ptr<IBusLink> {
                // Only the backend of the USB link is replaced. The UDP bus goes through the same
                // factory function the program uses.
                if (bus.kind == TransportKind::Usb) {
                    return std::make_unique<UsbBusLink>(usbStation_, bus.port);
                }
                return MakeGatewayBusLink(bus, why);
            });
        ASSERT_TRUE(gateway_->Start(&error)) << error.toStdString();
    }

    // Returns a copy made under the lock, so the caller can filter it while the gateway goes on
    // logging.
    QStringList Log() {
        std::lock_guard lock(logLock_);
        return log_;
    }

    // Maps a bus name to its simulator, so a test can look at the station behind the topic it
    // watched.
    SimBus& Sim(const QString& bus) { return bus == QLatin1String("net") ? udpSim_.bus : usbSim_; }

    static bool WaitFor(const TestWatcher& w, const QString& topic,
                        const std::function<bool(const QByteArray&)>& ok) {
        // Works on the latest payload of the topic, so a value that was replaced between two
        // checks can be missed. Wait for states that last.
        return PumpUntil([&] { return ok(w.Latest(topic)); }, kWaitMs);
    }

    TestBroker broker_;
    SimOverUdp udpSim_{3420};
    SimBus usbSim_;
    // Built from usbSim_, so it has to be declared after it. It is shared because the fixture
    // still needs it to unplug and plug the station that the gateway's link is using.
    std::shared_ptr<SimHidStation> usbStation_ = std::make_shared<SimHidStation>(usbSim_);
    GatewayConfig config_;
    std::mutex logLock_;
    QStringList log_;
    // Members are destroyed in reverse order of declaration. Anything the gateway or its callbacks
    // use, the log and its lock included, must therefore be declared above this line.
    std::unique_ptr<Gateway> gateway_;  // goes first: it talks to the buses while it stops
};

TEST_P(GatewayBusKinds, StatusReachesTheBrokerAndACommandIsAnswered) {
    const QString bus = QString::fromLatin1(GetParam().bus);
    // Subscribes to everything, because status topics and command results have different prefixes.
    TestWatcher watcher(broker_.Port(), QStringLiteral("#"));
    const QString status = StatusTopic(kPrefix, bus, 1, 1);
    ASSERT_TRUE(WaitFor(watcher, status, [](const QByteArray& p) { return !p.isEmpty(); }))
        << Log().join(QLatin1Char('\n')).toStdString();
    const QJsonObject o = Json(watcher.Latest(status));
    // Tool 3 was set in SetUp before the gateway started, so the value must have travelled from
    // the simulator to the broker.
    EXPECT_EQ(o[QStringLiteral("tool_code")].toInt(), 3);
    EXPECT_EQ(o[QStringLiteral("temperature")].toInt(), 25);
    EXPECT_EQ(o[QStringLiteral("unit")].toString(), QStringLiteral("C"));
    EXPECT_EQ(watcher.Latest(AvailabilityTopic(kPrefix, bus, 1)), "online");

    ASSERT_TRUE(
        PumpUntil([&] { return watcher.Connected() && gateway_->BrokerConnected(); }, kWaitMs));
    PumpUntil([] { return false; }, 300);  // the gateway's subscription is in place
    const QString result = CommandResultTopic(kCommandTopic, bus, 1);
    // The topic is command topic, bus and address, for example zrkinds-cmd/usb/1.
    watcher.Publish(kCommandTopic + QLatin1Char('/') + bus + QStringLiteral("/1"),
                    CommandJson(QStringLiteral("C51321")));
    ASSERT_TRUE(WaitFor(watcher, result, [](const QByteArray& p) { return !p.isEmpty(); }));
    EXPECT_EQ(Json(watcher.Latest(result))[QStringLiteral("result")].toString(),
              QStringLiteral("done"))
        << watcher.Latest(result).toStdString();
    // The result message alone is only the gateway's word. C51321 is code C51 with the value 321,
    // so the simulated station itself must now hold 321.
    int setTemp = 0;
    Sim(bus).WithStation(1, [&](SimStation& s) { setTemp = s.State().channels[0].setTemp; });
    EXPECT_EQ(setTemp, 321);
}

TEST_P(GatewayBusKinds, ABusThatWentAwayComesBackOnline) {
    const QString bus = QString::fromLatin1(GetParam().bus);
    TestWatcher watcher(broker_.Port(), QStringLiteral("#"));
    const QString availability = AvailabilityTopic(kPrefix, bus, 1);
    // The station has to be online first, or the later offline could be a leftover from the start.
    ASSERT_TRUE(WaitFor(watcher, availability, [](const QByteArray& p) { return p == "online"; }));

    // Away: the USB station pulled out, or another program holding the UDP bus's local port.
    std::unique_ptr<UdpSocket> holder;
    if (bus == QLatin1String("usb")) {
        usbStation_->Unplug();
    } else {
        // Between two exchanges the port is free; take it in the gap.
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Each attempt uses a new socket, and assigning it drops the one that failed
                // before. The successful one stays in holder and keeps the port occupied after the
                // wait ends.
                holder = std::make_unique<UdpSocket>();
                return holder->BindAnyAddress(static_cast<uint16_t>(config_.buses[0].localPort));
            },
            kWaitMs));
    }
    ASSERT_TRUE(WaitFor(watcher, availability, [](const QByteArray& p) { return p == "offline"; }));
    // Each bus must fail on its own, so the one that was left alone has to be online still.
    EXPECT_EQ(watcher.Latest(AvailabilityTopic(
                  kPrefix,
                  bus == QLatin1String("usb") ? QStringLiteral("net") : QStringLiteral("usb"), 1)),
              "online")
        << "the other bus goes on";

    if (bus == QLatin1String("usb")) {
        usbStation_->Plug();
    }
    // Frees the UDP port so that the gateway can bind it again. In the USB case holder is null and
    // this does nothing.
    holder.reset();
    ASSERT_TRUE(WaitFor(watcher, availability, [](const QByteArray& p) { return p == "online"; }))
        << Log().join(QLatin1Char('\n')).toStdString();
    // Exactly one line is expected: the return is logged once and not on each successful poll.
    EXPECT_EQ(Log().filter(QStringLiteral("bus %1 is back").arg(bus)).size(), 1)
        << Log().join(QLatin1Char('\n')).toStdString();
}

// The first string ends up in the test name, and the second must match a bus name configured in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Kinds, GatewayBusKinds,
                         ::testing::Values(KindCase{"Udp", "net"}, KindCase{"Usb", "usb"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return info.param.name;
                         });

}  // namespace

int main(int argc, char** argv) {
    // Qt's event loop needs the application object, so it is created before any test starts
    // pumping events.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
