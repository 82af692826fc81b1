// The console's "Check connection" judges the interface selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "connection_check.h"
#include "console_rig.h"
#include "sim_hid_station.h"

namespace {

ConnectionCheckButton* CheckButton(ConsoleRig& rig) {
    return rig.console().findChild<ConnectionCheckButton*>(QStringLiteral("Check connection"));
}

TEST(ConnectionCheck, JudgesTheUsbLinkWhenUsbIsSelected) {
    ConsoleRig rig(3480);
    rig.usbStation().Unplug();
    EXPECT_FALSE(rig.OpenUsb());
    ConnectionCheckButton* check = CheckButton(rig);
    ASSERT_NE(check, nullptr);
    const QString report = check->ReportText();
    EXPECT_TRUE(report.startsWith("Checked for: the USB link")) << report.toStdString();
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
