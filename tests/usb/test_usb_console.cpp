// The real console, link worker and USB transport against a simulated station plugged in over
// USB; the station's request log shows what reached it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>

#include "console_core.h"
#include "console_rig.h"
#include "sim_bus.h"
#include "sim_hid_station.h"
#include "sim_station.h"
#include "slow_kernel_station.h"
#include "station_container.h"
#include "station_page.h"
#include "usb_link.h"

namespace {

using namespace std::chrono_literals;

size_t Polls(const ConsoleRig& rig) {
    const auto commands = rig.Commands();
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), "C10"));
}

// Waits for the next status poll and its reply, so that nothing is on the way for a while.
bool BetweenPolls(ConsoleRig& rig) {
    const size_t before = Polls(rig);
    const bool polled = ConsoleRig::WaitFor([&] { return Polls(rig) > before; }, 3s);
    ConsoleRig::Pump(100ms);
    return polled;
}

QString MessageLine(ConsoleRig& rig) {
    return rig.console().controls().message->toPlainText();
}

TEST(UsbConsole, PollsSetsAndFollowsTheStationOutAndIn) {
    ConsoleRig rig(3420);
    ASSERT_TRUE(rig.OpenUsb());
    ConsoleControls& c = rig.console().controls();
    EXPECT_EQ(c.openClose->text(), "Close");
    EXPECT_FALSE(c.port->isVisible());
    rig.Settle();
    const size_t polls = Polls(rig);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return Polls(rig) >= polls + 2; }, 4s))
        << "the operation page polls once a second";

    // A Set on the operation page goes out and the station takes it.
    CStationPage* page = rig.console().container(rig.ModelIndex())->Page(0);
    ASSERT_NE(page, nullptr);
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("edit_SetTempe"));
    auto* set = page->findChild<QPushButton*>(QStringLiteral("button_SetTempe_Set"));
    ASSERT_TRUE(edit && set);
    edit->setText(QStringLiteral("350"));
    set->click();
    ASSERT_TRUE(ConsoleRig::WaitFor([&] {
        const auto requests = rig.Requests();
        return std::any_of(requests.begin(), requests.end(), [](const ConsoleRig::Logged& r) {
            return r.command == "C51350" && r.reply == "P";
        });
    }));

    // Out and in again between two polls: the console goes on under "Close".
    ASSERT_TRUE(BetweenPolls(rig));
    rig.usbStation().Unplug();
    rig.usbStation().Plug();
    ConsoleRig::Pump(50ms);
    EXPECT_TRUE(rig.console().usb().IsOpen());
    EXPECT_EQ(rig.usbStation().OpenCount(), 2);
    const size_t beforeReplug = Polls(rig);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return Polls(rig) >= beforeReplug + 2; }, 4s));
    EXPECT_TRUE(rig.console().IsOpen());

    // Pulled out: the device closes at once, the next poll fails and closes the connection.
    rig.usbStation().Unplug();
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().usb().IsOpen(); }, 1s));
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }, 3s));
    EXPECT_EQ(c.openClose->text(), "Open");
    EXPECT_TRUE(c.interface->isEnabled());
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return MessageLine(rig) == "read fail"; }, 1s))
        << MessageLine(rig).toStdString();

    // Plugged in again: the device opens by itself; Open brings the polling back.
    rig.usbStation().Plug();
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig.console().usb().IsOpen(); }, 1s));
    EXPECT_EQ(c.openClose->text(), "Open") << "the button stays as it was";
    ASSERT_TRUE(rig.OpenUsb());
    const size_t reopened = Polls(rig);
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return Polls(rig) >= reopened + 2; }, 4s));
}

TEST(UsbConsole, SilentStationTimesOutAndClosesTheConnection) {
    ConsoleRig rig(3480);
    ASSERT_TRUE(rig.OpenUsb());
    rig.Settle();
    QStringList shown;
    QObject::connect(&rig.console().core(), &ConsoleCore::messageLineChanged,
                     [&shown](const QString& text) { shown << text; });
    rig.bus().RemoveStation(0);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }, 5s));
    // A poll queued while the first one waited fails after the close; the line keeps the
    // time-out that closed the connection.
    ConsoleRig::Pump(1500ms);
    EXPECT_EQ(MessageLine(rig).toStdString(), "read fail: timeout. check connect or address")
        << shown.join(" | ").toStdString();
    EXPECT_EQ(rig.console().controls().openClose->text(), "Open");
    EXPECT_FALSE(rig.console().usb().IsOpen());
}

// The first poll's report stays in the kernel past the exchange and the bound: the message line
// says that it may still reach the station, not a plain time-out.
TEST(UsbConsole, AReportLeftInTheKernelIsSaidOnTheMessageLine) {
    ConsoleRig rig(3480, {0}, std::make_shared<SlowKernelStation>(1500ms, 65));
    rig.console().usb().device().SetSecondLength(100ms);
    rig.console().usb().device().SetKernelWriteBound(300ms);
    ASSERT_TRUE(rig.OpenUsb());
    const QString said =
        "read fail: timeout. check connect or address; the report may still reach the station";
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return MessageLine(rig) == said; }, 3s))
        << MessageLine(rig).toStdString();
}

TEST(UsbConsole, StationChangesUnderAnotherInterfaceChangeNothing) {
    ConsoleRig rig(3480);  // "RS232" selected
    rig.usbStation().Unplug();
    rig.usbStation().Plug();
    ConsoleRig::Pump(100ms);
    EXPECT_FALSE(rig.console().usb().IsOpen());
    EXPECT_EQ(rig.usbStation().OpenCount(), 0);
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(UsbConsole, OpenNamesTheRuleOnlyWhenPermissionIsMissing) {
    ConsoleRig rig(3480);
    rig.usbStation().Unplug();
    EXPECT_FALSE(rig.OpenUsb());
    ConsoleRig::Pump(100ms);
    EXPECT_EQ(MessageLine(rig), "") << "an absent station fails silently";

    rig.usbStation().SetPermissionDenied(true);
    rig.usbStation().Plug();  // the arrival already tries
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !MessageLine(rig).isEmpty(); }, 1s));
    EXPECT_FALSE(rig.OpenUsb());
    EXPECT_TRUE(MessageLine(rig).contains(QLatin1String(UsbLink::kUdevRuleName)))
        << MessageLine(rig).toStdString();
    EXPECT_EQ(rig.console().controls().openClose->text(), "Open");
}

}  // namespace

namespace {

TEST(UsbConsole, FailedOpenOffersTheConnectionCheck) {
    ConsoleRig rig(3480);
    auto* check = rig.console().findChild<QPushButton*>(QStringLiteral("Check connection"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isVisibleTo(&rig.console())) << "hidden until an Open fails";

    rig.usbStation().Unplug();
    EXPECT_FALSE(rig.OpenUsb());
    ASSERT_TRUE(check->isVisibleTo(&rig.console()));
    QTest::mouseClick(check, Qt::LeftButton);
    auto* report = check->findChild<QPlainTextEdit*>(QStringLiteral("report"));
    ASSERT_NE(report, nullptr);
    for (const char* section :
         {"Serial ports\n", "USB station\n", "udev rule\n", "UDP port\n", "Network\n"}) {
        EXPECT_TRUE(report->toPlainText().contains(QLatin1String(section))) << section;
    }
}

}  // namespace
