/*
 * Drives the console's main window through its own controls and handlers, then checks what the
 * user sees and what reaches the simulated stations. A fresh ConsoleRig is built per test, so
 * window, bus and request log are not shared. Where a test changes a selector it also calls the
 * matching handler itself before looking at the window or the core. Once the serial link is open,
 * replies arrive while the event loop runs, so those tests settle the rig or wait on a condition
 * before judging.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "console_core.h"
#include "console_rig.h"
#include "ichild_dlg.h"
#include "sim_bus.h"
#include "station_container.h"
#include "station_page.h"
#include "temperature_curve.h"

namespace {

using namespace std::chrono_literals;

// Records what the console asks of the selected station.
class SpyStation final : public IChildDlg {
  public:
    void OnActivate() override { calls.push_back("activate"); }
    void OnDeactivate() override { calls.push_back("deactivate"); }
    // The two silent reply hooks leave no entry, so a comparison of the call list neither sees nor
    // excludes them.
    int OnStatusQueryReply(const uint8_t*, int) override { return 0; }
    int OnCommandReply(const uint8_t*, int) override {
        calls.push_back("reply");
        return 0;
    }
    int OnAltCommandReply(const uint8_t*, int) override { return 0; }
    int OnPortStateChanged(int open) override {
        // The flag is folded into the text, so one list holds both the event and its direction: 0
        // gives "port closed", any other value "port open".
        calls.push_back(open ? "port open" : "port closed");
        return 0;
    }
    void OnLinkLost() override { calls.push_back("link lost"); }
    void OnReplyError() override { calls.push_back("reply error"); }
    // Tests compare the whole vector, so an extra, missing or reordered notification fails them
    // too.
    std::vector<std::string> calls;
};

TEST(ConsoleWindow, StartsWithTheDefaultsAndSendsNothing) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    EXPECT_EQ(c.model->currentText(), "DA3480");
    EXPECT_EQ(c.interface->currentText(), "RS232");
    EXPECT_EQ(c.port->itemText(0), "simulated") << "the rig's pseudo-terminal comes first";
    EXPECT_EQ(c.ip->text(), "192.168.2.11");
    EXPECT_EQ(c.udpPort->text(), "7500");
    EXPECT_EQ(c.addrStart->currentText(), "000");
    EXPECT_EQ(c.addrStart->count(), 256);
    // The end list starts on "null" rather than on an address, so the initial state names a start
    // address and no end of a range.
    EXPECT_EQ(c.addrEnd->currentText(), "null");
    EXPECT_EQ(c.addrEnd->count(), 256);
    EXPECT_EQ(c.interval->text(), "200");
    EXPECT_EQ(c.repeat->text(), "10");
    EXPECT_EQ(c.openClose->text(), "Open");
    EXPECT_TRUE(console.windowTitle().startsWith("ZR_Tool ("))
        << console.windowTitle().toStdString();
    // Just the two ends of the title are pinned, trailing space included; the text between them
    // may vary.
    EXPECT_TRUE(console.windowTitle().endsWith(" Release) "));

    // The 3480 container is the selected one and has been activated: page 0 shown.
    EXPECT_EQ(console.activeStation(), console.container(0));
    // isHidden() reads the widget's own state, so it works although this test does not call
    // show(); isVisible() would also need the parents to be visible.
    EXPECT_FALSE(console.container(0)->isHidden());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(console.container(i)->isHidden()) << i;
    EXPECT_EQ(console.container(0)->State().shownPage, 0);

    // An empty log means something only after the event loop has had time to send a request.
    ConsoleRig::Pump(300ms);
    EXPECT_TRUE(rig.Requests().empty());
}

TEST(ConsoleWindow, InterfaceChoiceShowsItsControls) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    // Needed for the isVisible() checks below, which are false for a child of a window that is not
    // shown.
    console.show();
    // Index 0 comes last on purpose: it is the starting choice, so visiting it after the others
    // proves that the serial controls come back once hidden.
    struct Case {
        int index;
        bool serialControls;
        bool ethernetControls;
    } cases[] = {{1, false, false}, {2, false, true}, {3, false, false}, {0, true, false}};
    for (const Case& k : cases) {
        c.interface->setCurrentIndex(k.index);
        console.OnInterfaceChange();
        // Ties the order of the selector to the numeric values of the transport kinds; reordering
        // either one alone fails here.
        EXPECT_EQ(static_cast<int>(console.core().transportKind()), k.index);
        for (QWidget* w :
             {static_cast<QWidget*>(c.port), static_cast<QWidget*>(c.addrStart),
              static_cast<QWidget*>(c.addrEnd), static_cast<QWidget*>(c.addrStartLabel),
              static_cast<QWidget*>(c.addrEndLabel)}) {
            EXPECT_EQ(w->isVisible(), k.serialControls)
                << k.index << " " << w->objectName().toStdString();
        }
        EXPECT_EQ(c.ip->isVisible(), k.ethernetControls) << k.index;
        EXPECT_EQ(c.udpPort->isVisible(), k.ethernetControls) << k.index;
    }
}

TEST(ConsoleWindow, ModelChangeWhileConnectedKeepsTheConnection) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Both pointers are taken before the switch, because afterwards the active station is a
    // different container.
    auto* old = console.container(0);
    auto* oldPage = dynamic_cast<CPollingPage*>(old->Page(0));
    ASSERT_NE(oldPage, nullptr);
    EXPECT_EQ(oldPage->pollingEnabled, 1);

    // The selector index is also the container index, so entry 2 must bring up container 2.
    console.controls().model->setCurrentIndex(2);
    console.OnModelChange();
    EXPECT_TRUE(console.IsOpen());
    EXPECT_EQ(console.controls().openClose->text(), "Close");
    EXPECT_EQ(console.core().transportKind(), TransportKind::Rs232);
    EXPECT_EQ(oldPage->pollingEnabled, 0) << "the old container was deactivated";
    EXPECT_TRUE(old->isHidden());
    EXPECT_EQ(console.activeStation(), console.container(2));
    EXPECT_FALSE(console.container(2)->isHidden());
    EXPECT_EQ(console.container(2)->State().shownPage, 0) << "the new container was activated";
}

// With interface 3 the button text and the two locks follow the presses while IsOpen() stays
// false, so the text on the button does not tell whether a connection exists.
TEST(ConsoleWindow, EthernetUdpOpenOnlyTogglesAndLocks) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    SpyStation spy;
    c.interface->setCurrentIndex(3);
    console.OnInterfaceChange();
    // Installed after the interface switch, so the list holds what the two presses cause and
    // nothing earlier.
    console.core().SetActiveStation(&spy);

    console.OnOpenClose();
    EXPECT_EQ(c.openClose->text(), "Close");
    EXPECT_FALSE(c.model->isEnabled());
    EXPECT_FALSE(c.interface->isEnabled());
    EXPECT_FALSE(console.IsOpen());
    console.OnOpenClose();
    EXPECT_EQ(c.openClose->text(), "Open");
    EXPECT_TRUE(c.model->isEnabled());
    EXPECT_TRUE(c.interface->isEnabled());
    // Both presses report a closed port, in line with IsOpen() staying false.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"port closed", "port closed"}));
    // The spy is declared after the rig and dies first; handing the core a real container keeps it
    // from holding a pointer to a destroyed object during teardown.
    console.core().SetActiveStation(console.container(0));
}

// In a plain QDialog, Escape rejects the dialog and Return or Enter may press a default button, so
// either could make the window vanish.
TEST(ConsoleWindow, EnterAndEscDoNothing) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    console.show();
    QTest::keyClick(&console, Qt::Key_Escape);
    QTest::keyClick(&console, Qt::Key_Return);
    QTest::keyClick(&console, Qt::Key_Enter);
    ConsoleRig::Pump(50ms);
    EXPECT_TRUE(console.isVisible());
}

TEST(ConsoleWindow, TypedConnectionInputCannotCrashIt) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    // An empty port name is refused without touching the port.
    c.port->setEditText("   ");
    console.OnOpenClose();
    EXPECT_FALSE(console.IsOpen());
    // A path that is no port: nothing opens, nothing is shown.
    c.port->setEditText("/nonexistent/tty");
    console.OnOpenClose();
    EXPECT_FALSE(console.IsOpen());
    EXPECT_EQ(c.openClose->text(), "Open");
    EXPECT_TRUE(rig.prompts().asked.empty());

    c.interface->setCurrentIndex(2);
    console.OnInterfaceChange();
    // Wrong twice over: three parts instead of four, and a first part above 255.
    c.ip->setText("300.1.2");
    console.OnOpenClose();
    EXPECT_FALSE(console.IsOpen());
    // The address is valid now, so the next refusal can come only from the port, which exceeds
    // 65535.
    c.ip->setText("127.0.0.1");
    c.udpPort->setText("99999");
    console.OnOpenClose();
    EXPECT_FALSE(console.IsOpen());
    c.udpPort->setText("7500");
    console.OnOpenClose();
    EXPECT_TRUE(console.IsOpen()) << "ethernet stores the endpoint and counts as open";
}

TEST(ConsoleWindow, ClosingWithAnExchangeUnderWayEndsWithinTheBound) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Set after the opening reads have settled, so those still get their replies.
    rig.bus().WithStation(0, [](SimStation& s) { s.SetFault(SimFault{SimFaultKind::NoReply}); });
    console.SubmitCommand("C10", 1);
    // A last entry with reply "none" shows that the station took the request and stayed silent,
    // which leaves the exchange unfinished when OnClose() is called.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] {
        const auto r = rig.Requests();
        return !r.empty() && r.back().reply == "none";
    }));
    EXPECT_TRUE(console.OnClose()) << "the worker ended in time; no KillProcess";
}

}  // namespace
