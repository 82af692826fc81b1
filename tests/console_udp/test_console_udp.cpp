// The console reaching simulated stations over the network: "ethernet" request and reply, and
// the "ethernet_udp" broadcast of multi-station commands.
#include <gtest/gtest.h>

#include <ostream>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "console_core.h"
#include "console_network.h"
#include "console_rig.h"
#include "demo_stations.h"
#include "free_udp_port.h"
#include "sim_bus.h"
#include "sim_station.h"
#include "station_container.h"
#include "station_page.h"
#include "udp_socket.h"
#include "udp_transport.h"

namespace {

using namespace std::chrono_literals;

// Shared by two cases: an ethernet station that stays silent, and a command that "ethernet_udp"
// cannot carry.
const char* const kTimeoutText = "read fail: timeout. check connect or address";

// Returns null if page 0 is missing or has no child of type W with that object name, so callers
// assert on the result before using it.
template <typename W>
W* OnOperationPage(ConsoleRig& rig, const char* objectName) {
    CStationPage* page = rig.console().container(rig.ModelIndex())->Page(0);
    return page == nullptr ? nullptr : page->findChild<W*>(QString::fromLatin1(objectName));
}

// Reads the set temperature from the simulated station, not from the console, so a match proves
// that the command arrived.
int SetTemperature(ConsoleRig& rig, int address) {
    int value = 0;
    rig.bus().WithStation(address, [&](SimStation& s) { value = s.State().channels[0].setTemp; });
    return value;
}

// Index 2 is "ethernet" and 3 is "ethernet_udp". The handler runs before this returns, so callers
// can check or submit right away.
void SelectInterface(CZR_ToolDlg& console, int index) {
    console.controls().interface->setCurrentIndex(index);
    console.OnInterfaceChange();
}

TEST(ConsoleOverEthernet, PollingShowsTheTemperatureAndSetReachesTheStation) {
    ConsoleRig rig(3420);
    ASSERT_TRUE(rig.OpenEthernet());
    EXPECT_EQ(rig.console().controls().openClose->text(), "Close");
    ASSERT_TRUE(ConsoleRig::WaitFor(
        [&] {
            const auto c = rig.Commands();
            // One C10 could be part of the opening read; two show that polling goes on.
            return std::count(c.begin(), c.end(), "C10") >= 2;
        },
        5s))
        << "the operation page polls over the network";
    rig.Settle();
    auto* tempe = OnOperationPage<QLabel>(rig, "value_Tempe");
    ASSERT_NE(tempe, nullptr);
    EXPECT_FALSE(tempe->text().isEmpty());
    EXPECT_GT(rig.console().container(rig.ModelIndex())->State().record.temperature[0], 0);

    auto* edit = OnOperationPage<QLineEdit>(rig, "edit_SetTempe");
    auto* set = OnOperationPage<QPushButton>(rig, "button_SetTempe_Set");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(set, nullptr);
    // If the station already held 321, the wait below would succeed without a command being sent.
    ASSERT_NE(SetTemperature(rig, 0), 321);
    edit->setText(QStringLiteral("321"));
    QTest::mouseClick(set, Qt::LeftButton);
    // The click merely starts the exchange, so the station's value is polled until it changes.
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return SetTemperature(rig, 0) == 321; }));
    EXPECT_TRUE(rig.console().IsOpen());
}

TEST(ConsoleOverEthernet, TimeOutClosesTheConnectionWithTheTimeOutText) {
    ConsoleRig rig(3480);
    ASSERT_TRUE(rig.OpenEthernet());
    rig.Settle();
    rig.bus().WithStation(0, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::NoReply}); });

    rig.console().SubmitCommand("C1A", 1);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }, 4s));
    EXPECT_EQ(rig.console().core().messageText().toStdString(), kTimeoutText);
    EXPECT_EQ(rig.console().controls().openClose->text(), "Open");
}

TEST(ConsoleOverEthernet, MultiStationCommandReachesEveryAddressOfTheRange) {
    ConsoleRig rig(3420, {0, 1, 2});
    CZR_ToolDlg& console = rig.console();
    // The range 0 to 2 is chosen before opening and has to survive it.
    console.controls().addrEnd->setCurrentIndex(2);
    console.OnAddrEndChange();
    ASSERT_TRUE(rig.OpenEthernet());
    rig.Settle();
    const size_t before = rig.Requests().size();

    console.SubmitCommand("C21", 1);
    // One request is expected per address, hence three more. Polls may count towards the three, so
    // the settling that follows lets late requests in.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig.Requests().size() >= before + 3; }));
    rig.Settle();
    std::vector<int> addresses;
    for (const auto& r : rig.Requests()) {
        // Polls can lie between the three requests. Comparing the filtered list exactly also
        // catches a repeated or misordered address.
        if (r.command == "C21") {
            addresses.push_back(r.address);
            EXPECT_EQ(r.reply, "P");
        }
    }
    EXPECT_EQ(addresses, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(console.IsOpen());
}

TEST(ConsoleOverEthernet, LocalPortHeldByAnotherProgramReportsReadFailAndCloses) {
    ConsoleRig rig(3480);
    ASSERT_TRUE(rig.HoldLocalUdpPort());

    ASSERT_TRUE(rig.OpenEthernet());  // Open only stores the endpoint
    // The test submits nothing itself: the failure comes from the requests the console makes on
    // its own after opening.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }, 4s));
    EXPECT_EQ(rig.console().core().messageText().toStdString(), "read fail");
    EXPECT_TRUE(rig.Requests().empty()) << "nothing goes out without the local port";
}

TEST(ConsoleOverEthernet, ClosingTheConsoleEndsAWaitingExchangeAtOnce) {
    ConsoleRig rig(3480);
    ASSERT_TRUE(rig.OpenEthernet());
    rig.Settle();
    rig.bus().WithStation(0, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::NoReply}); });
    // The fault is already set, so this exchange gets no reply and is still pending when the
    // console closes.
    rig.console().SubmitCommand("C1A", 5);
    ConsoleRig::Pump(200ms);  // the worker is waiting for the reply now

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(rig.console().OnClose()) << "the worker ended within its bound";
    // Closing has to return in under 900 ms although the reply never comes.
    EXPECT_LT(timer.elapsed(), 900);
}

// The one simulated station has address 1, yet the logged request carries address 0. The command
// also goes out without Open having been pressed.
TEST(ConsoleOverEthernetUdp, MultiStationCommandIsBroadcastOnceWithAddressZero) {
    ConsoleRig rig(3420, {1});
    CZR_ToolDlg& console = rig.console();
    SelectInterface(console, 3);

    EXPECT_EQ(console.SubmitCommand("C51300", 1), -1) << "sent; no reply exists";
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.Requests().empty(); }, 2s));
    // Leaves time for a second broadcast to turn up, so the size check below can catch it.
    ConsoleRig::Pump(300ms);
    const auto requests = rig.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, 0);
    EXPECT_EQ(requests[0].command, "C51300");
    EXPECT_EQ(console.core().messageText().toStdString(), "") << "nothing is awaited";
    EXPECT_FALSE(console.IsOpen());
}

TEST(ConsoleOverEthernetUdp, OtherCommandsFailWithTheTimeOutAndTheButtonReturnsToOpen) {
    ConsoleRig rig(3420, {0});
    CZR_ToolDlg& console = rig.console();
    SelectInterface(console, 3);
    console.OnOpenClose();
    ASSERT_EQ(console.controls().openClose->text(), "Close");

    // Unlike the broadcast, which gives -1, this returns 0, and the failure shows later through
    // the message and the button.
    EXPECT_EQ(console.SubmitCommand("C1F", 1), 0);
    ASSERT_TRUE(ConsoleRig::WaitFor(
        [&] { return console.controls().openClose->text() == QStringLiteral("Open"); }, 2s));
    EXPECT_EQ(console.core().messageText().toStdString(), kTimeoutText);
    // Despite the timeout text nothing reached the bus, so the failure is not that of an
    // unanswered request.
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(DemoEndpoint, EachModelsBusAnswersOverUdpOnLoopback) {
    DemoStations stations;
    QString error;
    ASSERT_TRUE(stations.Start(&error)) << error.toStdString();
    const QList<uint16_t> ports = stations.UdpPorts();
    ASSERT_EQ(ports.size(), 4);
    UdpTransport transport;
    transport.SetLocalPort(FreeUdpPort());
    // The first byte is the station address, the other three are the command.
    const uint8_t readVersion[] = {3, 'C', 'S', '1'};
    // In the model selector's order.
    const char* const models[] = {"3480", "7640", "3420", "3310"};
    for (int i = 0; i < 4; ++i) {
        // One transport serves all four ports, so a reply must come from the endpoint set last.
        transport.SetEndpoint({127, 0, 0, 1}, ports[i]);
        uint8_t reply[LINK_PAYLOAD_MAX] = {};
        int length = 0;
        // The frame has to be built before the exchange that sends it. Four payload bytes become
        // nine: three in front and two behind.
        ASSERT_EQ(transport.UdpFrame(readVersion, 4, 1), 9);
        ASSERT_GT(transport.UdpExchange(reply, &length, 1), 0) << models[i];
        // Built from the reported length, so the reply needs no terminating zero.
        const std::string text(reinterpret_cast<const char*>(reply), static_cast<size_t>(length));
        EXPECT_NE(text.find(models[i]), std::string::npos) << text;
    }
}

TEST(ConsoleNetworkBroadcast, HostWithoutIpv4AddressSendsNothingAndSaysSo) {
    ConsoleCore core(ConsoleCore::Transports{});
    ConsoleNetwork network(FreeUdpPort(), std::nullopt, {});
    // Simulates a host without an IPv4 address, whatever the machine running the test has.
    network.broadcaster().SetHostLookup([] { return std::nullopt; });
    const uint8_t payload[] = {0, 'C', '2', '1'};

    // The failure is reported twice: as the return value -4 and as a message in the core.
    EXPECT_EQ(network.Broadcast(payload, 4, core), -4);
    EXPECT_EQ(core.messageText().toStdString(), kNoHostAddressText);
}

struct DemoCase {
    bool interfaceFirst;  // choose "ethernet" before the model, or after it
    int model;
    // Kept as text because it is compared with the content of the line edit.
    QString port;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case; without it the
// struct would be dumped as raw bytes.
void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << "model " << c.model << (c.interfaceFirst ? ", interface first" : ", model first");
}

class DemoEndpointTest : public ::testing::TestWithParam<DemoCase> {};

TEST_P(DemoEndpointTest, EthernetShowsTheSelectedModelsBus) {
    QTemporaryDir dir;
    RecordingPrompts prompts;
    ConsoleOptions options;
    // The options hold a pointer, so the prompts are declared before the console and outlive it.
    options.prompts = &prompts;
    // All three folders share one temporary directory, which is removed when the test ends.
    options.moduleFolder = options.logFolder = options.recordFolder = dir.path();
    // Replaced by an empty function, so a close that runs out of time cannot end the test program.
    options.killProcess = [] {};
    // One port per model in selector order: model index 2 gets the third entry, 7603.
    options.demoUdpPorts = {7601, 7602, 7603, 7604};
    CZR_ToolDlg console(options);
    console.OnInitDialog();

    // The endpoint shown depends on both choices, so whichever is made last has to refresh it.
    if (GetParam().interfaceFirst) {
        SelectInterface(console, 2);
    }
    console.controls().model->setCurrentIndex(GetParam().model);
    console.OnModelChange();
    if (!GetParam().interfaceFirst) {
        SelectInterface(console, 2);
    }
    EXPECT_EQ(console.controls().ip->text(), "127.0.0.1");
    EXPECT_EQ(console.controls().udpPort->text(), GetParam().port);
    console.OnClose();
}

INSTANTIATE_TEST_SUITE_P(Selections, DemoEndpointTest,
                         ::testing::Values(DemoCase{false, 0, "7601"}, DemoCase{false, 2, "7603"},
                                           DemoCase{true, 3, "7604"}));

TEST(DemoEndpoint, OutsideTheDemoEthernetShowsTheDefaults) {
    ConsoleRig rig(3310);
    SelectInterface(rig.console(), 2);
    EXPECT_EQ(rig.console().controls().ip->text(), "192.168.2.11");
    EXPECT_EQ(rig.console().controls().udpPort->text(), "7500");
    EXPECT_FALSE(rig.console().controls().ip->isHidden());
    EXPECT_FALSE(rig.console().controls().udpPort->isHidden());
}

TEST(DemoEndpoint, BroadcastsGoToTheSelectedModelsBusNotTheNetwork) {
    // A plain socket on loopback takes the place of the model's bus, so the raw datagram can be
    // inspected.
    const uint16_t port = FreeUdpPort();
    UdpSocket listener;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);

    QTemporaryDir dir;
    RecordingPrompts prompts;
    ConsoleOptions options;
    options.prompts = &prompts;
    options.moduleFolder = options.logFolder = options.recordFolder = dir.path();
    options.killProcess = [] {};
    // Only index 2 leads to the listener. A broadcast sent to another model's port would leave it
    // without data.
    options.demoUdpPorts = {1, 1, port, 1};
    CZR_ToolDlg console(options);
    console.OnInitDialog();
    console.controls().model->setCurrentIndex(2);
    console.OnModelChange();
    SelectInterface(console, 3);

    // The listener is already bound, so the datagram waits in its buffer until recv() is called.
    EXPECT_EQ(console.SubmitCommand("C21", 1), -1);
    uint8_t buffer[256];
    timeval wait{1, 0};
    // Without this limit a missing datagram would block the test forever; with it recv() gives -1
    // after one second.
    setsockopt(listener.Fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const ssize_t n = recv(listener.Fd(), buffer, sizeof buffer, 0);
    ASSERT_EQ(n, 9);  // the frame of address 0 and "C21"
    // Index 3 holds the address and 4 to 6 the command, after three leading bytes and before two
    // trailing ones.
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 4, 3), "C21");
    console.OnClose();
}

}  // namespace
