// The console's "Check connection" judges the interface selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connection_check.h"
#include "console_rig.h"
#include "sim_hid_station.h"

namespace {

// Finds the button by its object name in the console's widget tree; the result is null if there is
// none.
ConnectionCheckButton* CheckButton(ConsoleRig& rig) {
    return rig.console().findChild<ConnectionCheckButton*>(QStringLiteral("Check connection"));
}

TEST(ConnectionCheck, JudgesTheUsbLinkWhenUsbIsSelected) {
    ConsoleRig rig(3480);
    // Unplugging comes before the open, so that the open fails and the report is made with USB
    // selected but no station there.
    rig.usbStation().Unplug();
    EXPECT_FALSE(rig.OpenUsb());
    ConnectionCheckButton* check = CheckButton(rig);
    ASSERT_NE(check, nullptr);
    const QString report = check->ReportText();
    EXPECT_TRUE(report.startsWith("Checked for: the USB link")) << report.toStdString();
    // With USB selected, faults of the other links may appear as notes, but a line marked PROBLEM
    // has to be about USB.
    for (const QString& line : report.split('\n')) {
        if (line.contains("PROBLEM")) {
            EXPECT_TRUE(line.contains("USB")) << line.toStdString();
        }
    }
}

TEST(ConnectionCheck, CallsTheConsolesOwnPortHeldByThisConsole) {
    ConsoleRig rig(3480);
    ConsoleControls& c = rig.console().controls();
    c.interface->setCurrentIndex(2);  // "ethernet", not opened: no exchange takes the port
    rig.console().OnInterfaceChange();
    c.ip->setText(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(rig.HoldLocalUdpPort());  // as the console's exchange holds it while it runs
    // The report is made while the port is held, and the port is released right after. Releasing
    // it earlier would make it look free instead of held by this console.
    const QString report = CheckButton(rig)->ReportText();
    rig.ReleaseLocalUdpPort();
    EXPECT_TRUE(report.startsWith("Checked for: the ethernet link to 127.0.0.1"))
        << report.toStdString();
    EXPECT_TRUE(report.contains(
        QStringLiteral("  ok: port %1 is held by this console").arg(rig.LocalUdpPort())))
        << report.toStdString();
    EXPECT_TRUE(report.contains("  ok: the station 127.0.0.1 is on the subnet of lo"))
        << report.toStdString();
}

// A port whose open fails while a lock file of a program that died is in the rig's lock folder.
TEST(ConnectionCheck, FailedSerialOpenNamesTheStaleLockFile) {
    ConsoleRig rig(3480);
    ConsoleControls& c = rig.console().controls();
    c.interface->setCurrentIndex(0);  // "RS232"
    rig.console().OnInterfaceChange();
    c.port->setEditText(QStringLiteral("/dev/ttyZRNOPE0"));
    rig.console().OnOpenClose();
    EXPECT_EQ(c.message->toPlainText(), "") << "without a lock file a failed open shows nothing";

    ASSERT_TRUE(QDir().mkpath(rig.folder() + QStringLiteral("/lock")));
    const QString lock = rig.folder() + QStringLiteral("/lock/LCK..ttyZRNOPE0");
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("99999999\nzr_gateway\nbench\n");  // above the kernel's largest process id
    file.close();
    rig.console().OnOpenClose();
    EXPECT_EQ(c.openClose->text(), "Open");
    const QString line = c.message->toPlainText();
    EXPECT_TRUE(line.startsWith(QStringLiteral("cannot open /dev/ttyZRNOPE0")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("lock file %1 was left by zr_gateway (process "
                                             "99999999, user ")
                                  .arg(lock)))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("which is no longer running; remove it: rm ") + lock))
        << line.toStdString();

    // The check lists it as well: a note, since the lock is this user's and opening the port
    // removes it by itself; the problem is the device that is not there.
    const QString report = CheckButton(rig)->ReportText();
    EXPECT_TRUE(report.contains(QStringLiteral("  note: lock file %1 was left by").arg(lock)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("opening /dev/ttyZRNOPE0 removes it by itself")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  PROBLEM: /dev/ttyZRNOPE0: no such device")))
        << report.toStdString();
}

}  // namespace

// A main of its own is needed because the widgets in these tests require a QApplication that
// outlives them.
int main(int argc, char** argv) {
    // Must be set before the QApplication is made, since that is when Qt chooses its platform
    // plugin. The offscreen plugin lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
