// The Open/Close steps per interface, without a window: what each press does to the links, the
// open state, and what the window is asked to show.
#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

#include "connection_controller.h"

namespace {

// Records each link step; opens succeed unless told otherwise.
struct FakeLinks : IConnectionLinks {
    bool serialOpens = true;
    bool usbOpens = true;
    // Empty means that no lock is reported for the port.
    QString lockText;
    QStringList steps;

    bool OpenSerial(const QString& path) override {
        steps << QStringLiteral("open serial ") + path;
        return serialOpens;
    }
    QString SerialLockText(const QString& path) override {
        steps << QStringLiteral("lock ") + path;
        return lockText;
    }
    void CloseSerial() override { steps << QStringLiteral("close serial"); }
    bool OpenUsb() override {
        steps << QStringLiteral("open usb");
        return usbOpens;
    }
    void CloseUsb() override { steps << QStringLiteral("close usb"); }
    void SetEthernetEndpoint(const std::array<uint8_t, 4>& a, uint16_t port) override {
        steps << QStringLiteral("endpoint %1.%2.%3.%4:%5")
                     .arg(a[0])
                     .arg(a[1])
                     .arg(a[2])
                     .arg(a[3])
                     .arg(port);
    }
};

// Every field is filled whatever the kind, so the controller has to choose by kind which of them
// it uses.
ConnectionRequest Request(TransportKind kind) {
    ConnectionRequest request;
    request.kind = kind;
    request.serialPath = QStringLiteral("/dev/ttyUSB0");
    // The blanks around the address are deliberate: the ethernet case expects the endpoint without
    // them, so they must be trimmed before the address is read.
    request.ip = QStringLiteral(" 192.168.2.11 ");
    request.udpPort = QStringLiteral("7500");
    return request;
}

struct LinkCase {
    const char* name;
    TransportKind kind;
    QStringList openSteps;
    QStringList closeSteps;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkOpenClose : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkOpenClose, OpensThenClosesItsOwnLink) {
    const LinkCase& c = GetParam();
    FakeLinks links;
    ConnectionController controller(links);

    const ConnectionOutcome opened = controller.OpenClose(Request(c.kind));
    EXPECT_TRUE(opened.changed);
    EXPECT_EQ(opened.check, ConnectionOutcome::Check::Withdraw);
    // The assertion comes before the text is read, as reading an empty optional is undefined. A
    // present but empty text clears the window's line, while an absent one, as on closing below,
    // leaves the line alone.
    ASSERT_TRUE(opened.messageLine.has_value());
    EXPECT_TRUE(opened.messageLine->isEmpty());  // a stale failure text goes
    EXPECT_TRUE(opened.tellStation);
    EXPECT_TRUE(controller.state().linkOpen());
    EXPECT_TRUE(controller.state().ShowsClose());
    EXPECT_EQ(links.steps, c.openSteps);

    // The recorded steps are dropped here, so the comparison at the end holds only what closing
    // did.
    links.steps.clear();
    // The request is the same as for opening; it is the controller's state that turns this press
    // into a close.
    const ConnectionOutcome closed = controller.OpenClose(Request(c.kind));
    EXPECT_TRUE(closed.changed);
    EXPECT_EQ(closed.check, ConnectionOutcome::Check::Keep);
    EXPECT_FALSE(closed.messageLine.has_value());
    EXPECT_TRUE(closed.tellStation);
    EXPECT_FALSE(controller.state().linkOpen());
    EXPECT_FALSE(controller.state().ShowsClose());
    EXPECT_EQ(links.steps, c.closeSteps);
}

// The last argument turns each case's name into the test's suffix, such as "/serial". GoogleTest
// accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, LinkOpenClose,
    ::testing::Values(
        LinkCase{"serial",
                 TransportKind::Rs232,
                 {QStringLiteral("open serial /dev/ttyUSB0")},
                 {QStringLiteral("close serial")}},
        LinkCase{
            "usb", TransportKind::Usb, {QStringLiteral("open usb")}, {QStringLiteral("close usb")}},
        // "ethernet" has no link to close: the endpoint is only set for the exchanges.
        LinkCase{"ethernet",
                 TransportKind::Ethernet,
                 {QStringLiteral("endpoint 192.168.2.11:7500")},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first fields set up the fake links and the request, the last three hold the expected
// outcome. An absent messageLine means the window's line is left as it was, and an empty notice
// means that none is shown.
struct FailureCase {
    const char* name;
    TransportKind kind;
    bool serialOpens;
    bool usbOpens;
    QString lockText;
    QString ip;
    QString udpPort;
    std::optional<QString> messageLine;
    QString notice;
    bool tellStation;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedOpen : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedOpen, StaysClosedAndOffersTheCheck) {
    const FailureCase& c = GetParam();
    FakeLinks links;
    links.serialOpens = c.serialOpens;
    links.usbOpens = c.usbOpens;
    links.lockText = c.lockText;
    ConnectionController controller(links);
    ConnectionRequest request = Request(c.kind);
    // The case's address and port replace the valid ones from Request, so the ethernet cases fail
    // on the text alone while both fake links would open.
    request.ip = c.ip;
    request.udpPort = c.udpPort;

    const ConnectionOutcome outcome = controller.OpenClose(request);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.check, ConnectionOutcome::Check::Offer);
    // Both sides are optionals, so where a case expects none, an empty text would fail as well.
    EXPECT_EQ(outcome.messageLine, c.messageLine);
    EXPECT_EQ(outcome.notice, c.notice);
    EXPECT_EQ(outcome.tellStation, c.tellStation);
    EXPECT_FALSE(controller.state().ShowsClose());
    // A refused address or port must be caught before the endpoint is set, or later exchanges
    // would go to a wrong place.
    EXPECT_FALSE(links.steps.join(' ').contains(QStringLiteral("endpoint")));

    // The next press tries to open again rather than to close what never opened.
    links.serialOpens = links.usbOpens = true;
    // The retry takes a fresh request with a valid address and port. The lock text of the
    // serial_locked case is still set, so a successful open must not be held back by it.
    const ConnectionOutcome retried = controller.OpenClose(Request(c.kind));
    EXPECT_EQ(retried.check, ConnectionOutcome::Check::Withdraw);
    EXPECT_TRUE(controller.state().linkOpen());
}

const QString kIp = QStringLiteral("192.168.2.11");
const QString kPort = QStringLiteral("7500");
const QString kLock = QStringLiteral("/dev/ttyUSB0 is locked by /var/lock/LCK..ttyUSB0");

// Each bad text is one that a lenient number reader could accept: "+2" as 2, "0192" as 192, "75x"
// as 75. 65536 is one above the largest 16-bit port and would wrap to 0. A failed USB open differs
// from a failed serial one in that the station is told.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, FailedOpen,
    ::testing::Values(
        // A failed serial open shows nothing and leaves the station untold.
        FailureCase{
            "serial", TransportKind::Rs232, false, true, {}, kIp, kPort, std::nullopt, {}, false},
        FailureCase{"serial_locked",
                    TransportKind::Rs232,
                    false,
                    true,
                    kLock,
                    kIp,
                    kPort,
                    kLock,
                    {},
                    false},
        FailureCase{"usb", TransportKind::Usb, true, false, {}, kIp, kPort, std::nullopt, {}, true},
        FailureCase{"ip_signed",
                    TransportKind::Ethernet,
                    true,
                    true,
                    {},
                    QStringLiteral("192.168.+2.11"),
                    kPort,
                    std::nullopt,
                    QStringLiteral("invalid IP address"),
                    true},
        FailureCase{"ip_leading_zero",
                    TransportKind::Ethernet,
                    true,
                    true,
                    {},
                    QStringLiteral("0192.168.2.11"),
                    kPort,
                    std::nullopt,
                    QStringLiteral("invalid IP address"),
                    true},
        FailureCase{"port_too_big",
                    TransportKind::Ethernet,
                    true,
                    true,
                    {},
                    kIp,
                    QStringLiteral("65536"),
                    std::nullopt,
                    QStringLiteral("invalid UDP port [0-65535]"),
                    true},
        FailureCase{"port_not_a_number",
                    TransportKind::Ethernet,
                    true,
                    true,
                    {},
                    kIp,
                    QStringLiteral("75x"),
                    std::nullopt,
                    QStringLiteral("invalid UDP port [0-65535]"),
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionController, AnEmptyPortIsRefusedWithoutTouchingThePort) {
    FakeLinks links;
    ConnectionController controller(links);
    ConnectionRequest request = Request(TransportKind::Rs232);
    request.serialPath.clear();

    const ConnectionOutcome outcome = controller.OpenClose(request);
    EXPECT_FALSE(outcome.changed);
    // With no port chosen there is nothing to check, so the offer stays as it was, unlike after a
    // failed open. The station is told here, which a failed serial open does not do.
    EXPECT_EQ(outcome.check, ConnectionOutcome::Check::Keep);
    EXPECT_TRUE(outcome.tellStation);
    // An empty list also rules out a question about the port's lock.
    EXPECT_TRUE(links.steps.isEmpty());
    EXPECT_FALSE(controller.state().linkOpen());
}

TEST(ConnectionController, EthernetUdpSwitchesBroadcastingAndOpensNoLink) {
    FakeLinks links;
    ConnectionController controller(links);

    const ConnectionOutcome on = controller.OpenClose(Request(TransportKind::EthernetUdp));
    EXPECT_TRUE(on.changed);
    EXPECT_TRUE(on.tellStation);
    EXPECT_TRUE(controller.state().broadcasting());
    // The button follows broadcasting as well as an open link, so it shows Close here while
    // linkOpen() stays false.
    EXPECT_TRUE(controller.state().ShowsClose());
    EXPECT_FALSE(controller.state().linkOpen());

    const ConnectionOutcome off = controller.OpenClose(Request(TransportKind::EthernetUdp));
    EXPECT_TRUE(off.changed);
    EXPECT_FALSE(controller.state().broadcasting());
    EXPECT_FALSE(controller.state().ShowsClose());
    // The steps were not cleared in between, so this covers both presses: neither switching on nor
    // switching off touches a link or sets an endpoint.
    EXPECT_TRUE(links.steps.isEmpty());
}

}  // namespace
