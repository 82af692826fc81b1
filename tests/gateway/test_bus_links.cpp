// The gateway's UDP and USB bus links against simulated stations: over UDP on loopback and
// through the HID backend of a simulated USB station. A status poll decoded, a command answered,
// a link that went away and came back, and the configuration that chooses them.
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "free_udp_port.h"
#include "gateway_bus_link.h"
#include "gateway_config.h"
#include "link_frame.h"
#include "sim_hid_station.h"
#include "sim_over_udp.h"
#include "station_status.h"
#include "udp_bus_link.h"
#include "usb_bus_link.h"

namespace {

// One exchange over the link as the poller makes it: the reply payload, or a negative result.
int Exchange(IBusLink& link, int address, const char* text, QByteArray* reply) {
    // The payload is the address byte followed by the text: "C10" for address 1 is 4 bytes, a 1
    // and then the three characters. The text must leave room for the address within
    // LINK_PAYLOAD_MAX, as its length is not checked.
    std::array<uint8_t, LINK_PAYLOAD_MAX> payload{};
    payload[0] = static_cast<uint8_t>(address);
    const int n = static_cast<int>(std::strlen(text));
    std::copy_n(text, n, payload.begin() + 1);
    LinkResult r = link.Transport().Send(payload.data(), n + 1, 1);
    if (r < 0) {
        return r;
    }
    std::array<uint8_t, LINK_PAYLOAD_MAX> buffer{};
    int length = 0;
    r = link.Transport().Receive(buffer.data(), &length, 1);
    // A failed exchange leaves `reply` as it was, so a caller that reuses one must look at the
    // result first.
    if (r >= 0) {
        *reply = QByteArray(reinterpret_cast<const char*>(buffer.data()), length);
    }
    return r;
}

// Turns a failed exchange into a decode result whose message holds the link's error number, so an
// assertion on the kind can print why. Otherwise the whole reply is decoded, address byte
// included.
StatusDecode Poll(IBusLink& link, const StationConfig& station) {
    QByteArray reply;
    const int r = Exchange(link, station.address, "C10", &reply);
    if (r < 0) {
        StatusDecode failed;
        failed.message = QStringLiteral("exchange failed: %1").arg(r);
        return failed;
    }
    return DecodeStatusPayload(station, reinterpret_cast<const uint8_t*>(reply.constData()),
                               static_cast<int>(reply.size()));
}

// One simulated station (a 3420 at address 1) on one kind of bus, and the gateway's link to it.
class Rig {
  public:
    // The tests own a rig through a pointer to this base, so the destructor must be virtual.
    virtual ~Rig() = default;
    virtual SimBus& Bus() = 0;
    virtual IBusLink& Link() = 0;
    // The link goes away: the USB station is pulled out, another program takes the local port.
    virtual void TakeAway() = 0;
    // Undoes TakeAway but does not open the link again; that is left to the test.
    virtual void BringBack() = 0;
    // What Open says while it is away.
    virtual QString AwayText() const = 0;
};

class UdpRig final : public Rig {
  public:
    // The simulated station listens on a port of its own, while `localPort_` is the one on which
    // the gateway's link awaits replies. TakeAway needs to know that number, so it is chosen here
    // and not left to the configuration.
    UdpRig() : localPort_(FreeUdpPort()) {
        BusConfig bus;
        bus.name = QStringLiteral("net");
        bus.kind = TransportKind::Ethernet;
        bus.port = QStringLiteral("127.0.0.1:%1").arg(sim_.Port());
        bus.localPort = localPort_;
        QString error;
        link_ = MakeGatewayBusLink(bus, &error);
        // Expectations rather than assertions, because a fatal assertion returns from its function
        // and cannot be used in a constructor.
        EXPECT_TRUE(sim_.Ok());
        EXPECT_NE(link_, nullptr) << error.toStdString();
    }
    SimBus& Bus() override { return sim_.bus; }
    IBusLink& Link() override { return *link_; }
    void TakeAway() override {
        // Binding succeeds although the link was opened before, because the link does not hold the
        // port between exchanges. While this socket lives, the link's next exchange finds the port
        // taken.
        holder_ = std::make_unique<UdpSocket>();
        ASSERT_TRUE(holder_->BindAnyAddress(localPort_));
    }
    // Destroying the socket gives the port back.
    void BringBack() override { holder_.reset(); }
    QString AwayText() const override {
        return QStringLiteral("local UDP port %1 is held by another program").arg(localPort_);
    }

  private:
    SimOverUdp sim_{3420};
    uint16_t localPort_;
    std::unique_ptr<IBusLink> link_;
    std::unique_ptr<UdpSocket> holder_;
};

class UsbRig final : public Rig {
  public:
    explicit UsbRig(const QString& port) {
        // The same model and address as in the UDP rig, so the shared tests can expect the same
        // values from both.
        bus_.AddStation(3420, 1);
        link_ = std::make_unique<UsbBusLink>(station_, port);
        awayPort_ = port;
    }
    SimBus& Bus() override { return bus_; }
    IBusLink& Link() override { return *link_; }
    void TakeAway() override { station_->Unplug(); }
    void BringBack() override { station_->Plug(); }
    // With no particular station asked for, the message names the vendor and product searched for;
    // otherwise it names the path.
    QString AwayText() const override {
        return awayPort_ == kUsbFirstStation
                   ? QStringLiteral("no USB station found (vendor 9966, product AA88)")
                   : QStringLiteral("no USB station at %1").arg(awayPort_);
    }

  private:
    SimBus bus_;
    // Built from `bus_`, which must therefore stay declared above it. The rig and the link share
    // the station, so the test can unplug it while the link is using it.
    std::shared_ptr<SimHidStation> station_ = std::make_shared<SimHidStation>(bus_);
    std::unique_ptr<UsbBusLink> link_;
    QString awayPort_;
};

// Holds a function and not a finished rig: the parameters are made when the tests are registered,
// while sockets and stations should exist only for the test that uses them.
struct KindCase {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class BusLinkKinds : public ::testing::TestWithParam<KindCase> {
  protected:
    // Builds a new rig for each test and gives its station the values that ExpectStatus looks for.
    // The set temperature of 600 differs from the 700 that the command test sends, so the change
    // can be seen.
    void SetUp() override {
        rig_ = GetParam().make();
        rig_->Bus().WithStation(1, [](SimStation& s) {
            s.SetUnit(1);
            s.State().channels[0].setTemp = 600;
            s.State().channels[0].measured = 77.0;  // room temperature in F: stays there
            s.SetTool(1, 3);
        });
    }

    // A status poll decoded with the station's own values.
    void ExpectStatus() {
        // The kind and the number of channels are asserted before the values, since without them
        // there may be no first channel to read. The measured 77.0 arrives as the whole number 77.
        // A fatal failure leaves only this helper, not the test that called it.
        const StatusDecode decoded = Poll(rig_->Link(), station_);
        ASSERT_EQ(decoded.kind, StatusDecode::Kind::Status) << decoded.message.toStdString();
        EXPECT_EQ(decoded.status.unit, 1);
        ASSERT_EQ(decoded.status.channels.size(), 1u);
        EXPECT_EQ(decoded.status.channels[0].temperature, 77);
        EXPECT_EQ(decoded.status.channels[0].toolCode, 3);
    }

    // Read from the simulated station itself, not from a reply, so it shows that a command really
    // took effect.
    int SetTemperature() {
        int value = 0;
        rig_->Bus().WithStation(1, [&](SimStation& s) { value = s.State().channels[0].setTemp; });
        return value;
    }

    std::unique_ptr<Rig> rig_;
    // Must match the station that the rigs put on their bus, or the poll goes to the wrong address
    // or is decoded as another model.
    StationConfig station_{StationModel::Di3420, 3420, 1};
};

TEST_P(BusLinkKinds, AStatusPollIsDecodedAndACommandAnswered) {
    QString error;
    ASSERT_TRUE(rig_->Link().Open(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ExpectStatus();

    QByteArray reply;
    // The last three digits are the new set temperature: channel 0 goes from 600 to 700. The reply
    // starts with the station's address, then P, and its size is asserted before those two bytes
    // are read.
    ASSERT_GE(Exchange(rig_->Link(), 1, "C51700", &reply), 0);
    ASSERT_GE(reply.size(), 2);
    EXPECT_EQ(reply[0], 1) << "the station's address";
    EXPECT_EQ(reply[1], 'P') << reply.toStdString();
    EXPECT_EQ(SetTemperature(), 700);
    EXPECT_TRUE(rig_->Link().IsOpen());
}

TEST_P(BusLinkKinds, ALinkThatWentAwayOpensAgainOnceItIsBack) {
    QString error;
    ASSERT_TRUE(rig_->Link().Open(&error)) << error.toStdString();
    // A good poll first, so that the failure below can only come from taking the link away.
    ExpectStatus();

    rig_->TakeAway();
    QByteArray reply;
    // The link learns that it is gone from the failed exchange and closes itself; nobody calls a
    // close here.
    EXPECT_LT(Exchange(rig_->Link(), 1, "C10", &reply), 0);
    EXPECT_FALSE(rig_->Link().IsOpen()) << "the poller takes the bus's stations offline";
    // Opening must fail while the other end is away, give the exact reason and leave the link
    // closed, so that it can be tried again.
    EXPECT_FALSE(rig_->Link().Open(&error));
    EXPECT_EQ(error, rig_->AwayText());
    EXPECT_FALSE(rig_->Link().IsOpen());

    rig_->BringBack();
    // Still holds the text of the failed attempt, which would otherwise be printed as the reason
    // if this one failed.
    error.clear();
    ASSERT_TRUE(rig_->Link().Open(&error)) << error.toStdString();
    EXPECT_TRUE(rig_->Link().IsOpen());
    // An open link alone proves little, so a full poll shows that the same link object works
    // again.
    ExpectStatus();
}

// Runs both tests above for each kind. The USB station appears twice, once found as the first one
// and once by its path, because the two ways report a missing station differently. The names
// become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BusLinkKinds,
    ::testing::Values(KindCase{"UdpOnLoopback", [] { return std::unique_ptr<Rig>(new UdpRig()); }},
                      KindCase{"UsbFirstStation",
                               [] { return std::unique_ptr<Rig>(new UsbRig(kUsbFirstStation)); }},
                      KindCase{"UsbByPath",
                               [] {
                                   return std::unique_ptr<Rig>(new UsbRig(
                                       QString::fromLatin1(SimHidStation::kDefaultPath)));
                               }}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// Two USB stations behind one backend, each at its own path.
class TwoUsbStations final : public IHidBackend {
  public:
    // Both stations have address 1, so the address cannot tell them apart and only the path can.
    // The models differ: a 3480 reports two channels, a 3420 one.
    TwoUsbStations() {
        first.AddStation(3420, 1);
        second.AddStation(3480, 1);
    }
    // Lists the stations of both, the first one's before the second one's.
    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> all = firstUsb.Enumerate();
        for (const HidDeviceInfo& info : secondUsb.Enumerate()) {
            all.push_back(info);
        }
        return all;
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return Of(path).ReportDescriptor(path);
    }
    std::unique_ptr<IHidConnection> Open(const std::string& path, HidOpenError* error) override {
        return Of(path).Open(path, error);
    }

    SimBus first;
    SimBus second;
    // Each takes its bus in its initializer, so the buses must stay declared above.
    SimHidStation firstUsb{first, "sim-hidraw0"};
    SimHidStation secondUsb{second, "sim-hidraw1"};

  private:
    // A path other than the second station's goes to the first, which is handed the path as well.
    SimHidStation& Of(const std::string& path) {
        return path == secondUsb.path() ? secondUsb : firstUsb;
    }
};

TEST(UsbBusLink, APathChoosesItsStationAndNoOther) {
    auto backend = std::make_shared<TwoUsbStations>();
    UsbBusLink link(backend, QStringLiteral("sim-hidraw1"));
    QString error;
    ASSERT_TRUE(link.Open(&error)) << error.toStdString();
    // Two channels in the answer mean that the 3480 replied, and so that the second path was used.
    const StatusDecode decoded = Poll(link, {StationModel::Da3480, 3480, 1});
    ASSERT_EQ(decoded.kind, StatusDecode::Kind::Status) << decoded.message.toStdString();
    EXPECT_EQ(decoded.status.channels.size(), 2u) << "the 3480 at the second path";
    QByteArray reply;
    // Sets 300 at address 1, which both stations have. The checks below read both buses, because a
    // command sent to the wrong station would be answered just as well.
    ASSERT_GE(Exchange(link, 1, "C51300", &reply), 0);
    const auto setTemp = [](SimBus& bus) {
        int value = 0;
        bus.WithStation(1, [&](SimStation& s) { value = s.State().channels[0].setTemp; });
        return value;
    };
    EXPECT_EQ(setTemp(backend->second), 300);
    EXPECT_NE(setTemp(backend->first), 300) << "the station at the other path";

    // The first station stays plugged in, so a link that fell back to whatever station it finds
    // would open here.
    backend->secondUsb.Unplug();
    EXPECT_LT(Exchange(link, 1, "C10", &reply), 0);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Open(&error)) << "the first station is not the one named";
    EXPECT_EQ(error, QStringLiteral("no USB station at sim-hidraw1"));
}

// Two UDP buses of one gateway await their replies on the same local port: they take turns on
// it, and neither finds it held by the other.
TEST(UdpBusLink, TwoBusesOnOneLocalPortTakeTurns) {
    // One number for both links, while each sends to the port of its own simulated station.
    const uint16_t localPort = FreeUdpPort();
    SimOverUdp simA(3420);
    SimOverUdp simB(3480);
    ASSERT_TRUE(simA.Ok() && simB.Ok());
    UdpBusLink a({{127, 0, 0, 1}, simA.Port()}, localPort);
    UdpBusLink b({{127, 0, 0, 1}, simB.Port()}, localPort);
    QString error;
    ASSERT_TRUE(a.Open(&error)) << error.toStdString();
    // Opens while the first link is open on the same local port, so opening must not claim the
    // port for good.
    ASSERT_TRUE(b.Open(&error)) << error.toStdString();

    constexpr int kPolls = 40;
    std::atomic<int> decodedA{0};
    std::atomic<int> decodedB{0};
    // Counts the good polls instead of stopping at the first bad one, so a failure shows how many
    // of the 40 got through. Each thread has a link and a counter of its own.
    const auto poll = [](UdpBusLink& link, const StationConfig& station, std::atomic<int>& ok) {
        for (int i = 0; i < kPolls; ++i) {
            if (Poll(link, station).kind == StatusDecode::Kind::Status) {
                ++ok;
            }
        }
    };
    // std::thread copies its arguments, so the link and the counter go in by reference; both
    // outlive the threads, which are joined below.
    std::thread threadA(poll, std::ref(a), StationConfig{StationModel::Di3420, 3420, 1},
                        std::ref(decodedA));
    std::thread threadB(poll, std::ref(b), StationConfig{StationModel::Da3480, 3480, 1},
                        std::ref(decodedB));
    threadA.join();
    threadB.join();
    // Compared after both joins, when the counts are final. A single poll lost to the other bus
    // makes them fall short.
    EXPECT_EQ(decodedA, kPolls);
    EXPECT_EQ(decodedB, kPolls);
    EXPECT_TRUE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
}

struct AddressCase {
    const char* text;
    bool valid;
};

class UdpBusAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(UdpBusAddress, IsHostAndPort) {
    QString error;
    const std::optional<UdpEndpoint> endpoint =
        ParseUdpBusAddress(QString::fromLatin1(GetParam().text), &error);
    // An address is either parsed with no error text or refused with one; the two checks together
    // rule out a silent refusal.
    EXPECT_EQ(endpoint.has_value(), GetParam().valid) << error.toStdString();
    EXPECT_EQ(error.isEmpty(), GetParam().valid);
}

// The port is tried at both edges: 1 and 65535 pass, 0 and 65536 do not. "localhost" is accepted
// as a host, but another name such as station.plant is not, nor is an address of three parts or an
// empty host.
INSTANTIATE_TEST_SUITE_P(
    Texts, UdpBusAddress,
    ::testing::Values(AddressCase{"192.168.2.11:7500", true}, AddressCase{"localhost:1", true},
                      AddressCase{"10.0.0.5:65535", true}, AddressCase{"10.0.0.5", false},
                      AddressCase{"10.0.0.5:0", false}, AddressCase{"10.0.0.5:65536", false},
                      AddressCase{"10.0.0.5:x", false}, AddressCase{"10.0.0:7500", false},
                      AddressCase{"station.plant:7500", false}, AddressCase{":7500", false}));

TEST(UdpBusAddress, TheParsedEndpointIsTheStations) {
    const std::optional<UdpEndpoint> endpoint =
        ParseUdpBusAddress(QStringLiteral("192.168.2.11:7501"), nullptr);
    ASSERT_TRUE(endpoint.has_value());
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(endpoint->address, (Ipv4{192, 168, 2, 11}));
    EXPECT_EQ(endpoint->port, 7501);
}

TEST(MakeBusLink, AUdpBusThatIsNotHostAndPortIsRefusedWithItsName) {
    BusConfig bus;
    bus.name = QStringLiteral("net");
    bus.kind = TransportKind::Ethernet;
    // A serial device's path on a UDP bus. It has to be refused when the link is made, with a null
    // link and a message that names both the bus and the value.
    bus.port = QStringLiteral("/dev/ttyUSB0");
    QString error;
    EXPECT_EQ(MakeGatewayBusLink(bus, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("bus 'net': '/dev/ttyUSB0' is not HOST:PORT with an IPv4 "
                                    "address and a port 1..65535, e.g. 192.168.2.11:7500"));
}

TEST(MakeBusLink, EveryKindTheConfigurationNamesHasALink) {
    // Each kind is paired with a port in the form that kind expects.
    const std::pair<const char*, const char*> kinds[] = {
        {"serial", "/dev/ttyUSB0"}, {"usb", "auto"}, {"udp", "127.0.0.1:7500"}};
    for (const auto& [kind, port] : kinds) {
        // Adds the kind to failure messages, which would otherwise look alike for the three
        // rounds.
        SCOPED_TRACE(kind);
        const ConfigResult result = ParseGatewayConfig(
            QStringLiteral("[bus b]\nkind = %1\nport = %2\nstations = 3480:1\n").arg(kind, port),
            QProcessEnvironment());
        ASSERT_TRUE(result.config.has_value()) << result.error.toStdString();
        QString error;
        // The link is made but not opened, so no device or station has to be present.
        EXPECT_NE(MakeGatewayBusLink(result.config->buses[0], &error), nullptr)
            << error.toStdString();
    }
}

struct ConfigCase {
    const char* name;
    const char* text;
    const char* error;  // empty: loads
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class BusKindConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BusKindConfig, LoadsOrNamesTheFault) {
    const ConfigResult result =
        ParseGatewayConfig(QString::fromLatin1(GetParam().text), QProcessEnvironment());
    // The whole text is compared, so a change of wording in the parser must be repeated in the
    // cases below.
    EXPECT_EQ(result.error.toStdString(), GetParam().error);
    EXPECT_EQ(result.config.has_value(), std::string(GetParam().error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusKindConfig,
    ::testing::Values(
        ConfigCase{"UdpWithLocalPort",
                   "[bus a]\nkind = udp\nport = 10.0.0.5:7500\nlocal_port = 7600\nstations = "
                   "3480:1\n",
                   ""},
        ConfigCase{"TwoUdpBusesOnOnePort",
                   "[bus a]\nkind = udp\nport = 10.0.0.5:7500\nstations = 3480:1\n"
                   "[bus b]\nkind = udp\nport = 10.0.0.6:7500\nstations = 3480:1\n",
                   ""},
        ConfigCase{"LocalPortOnASerialBus",
                   "[bus a]\nport = /dev/ttyUSB0\nlocal_port = 7600\nstations = 3480:1\n",
                   "bus 'a': local_port is for udp buses"},
        ConfigCase{"LocalPortOutOfRange",
                   "[bus a]\nkind = udp\nport = 10.0.0.5:7500\nlocal_port = 0\n",
                   "line 4: local_port must be a whole number from 1 to 65535, not '0'"},
        ConfigCase{"OneUsbBusTakesTheFirstStation",
                   "[bus a]\nkind = usb\nport = auto\nstations = 3480:1\n"
                   "[bus b]\nport = /dev/ttyUSB0\nstations = 3480:1\n",
                   ""},
        ConfigCase{"TwoUsbBusesByPath",
                   "[bus a]\nkind = usb\nport = /dev/hidraw1\nstations = 3480:1\n"
                   "[bus b]\nkind = usb\nport = /dev/hidraw2\nstations = 3480:1\n",
                   ""},
        ConfigCase{"AutoBesideAnotherUsbBus",
                   "[bus a]\nkind = usb\nport = /dev/hidraw1\nstations = 3480:1\n"
                   "[bus b]\nkind = usb\nport = auto\nstations = 3480:1\n",
                   "bus 'b' takes the first USB station found (port = auto); with several usb "
                   "buses name each one's device path"},
        ConfigCase{"OneUsbDeviceTwice",
                   "[bus a]\nkind = usb\nport = /dev/hidraw1\nstations = 3480:1\n"
                   "[bus b]\nkind = usb\nport = /dev/hidraw1\nstations = 3480:1\n",
                   "buses 'a' and 'b' name the same USB device /dev/hidraw1"}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

}  // namespace
