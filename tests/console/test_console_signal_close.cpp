// A stop signal while the user is asked something (a message box, a menu, each in its own modal
// loop): it is answered Cancel or closed, a signal never waits for a person, and the console
// closes all the same, with nothing to tell.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <functional>

#include "console_rig.h"
#include "console_signal_close.h"
#include "qt_printers.h"
#include "settings_dlg.h"
#include "settings_menu.h"

namespace {

using namespace std::chrono_literals;

struct OpenLoop {
    const char* name;
    // Runs the loop until it ends; true when it ended as a Cancel would (or with no choice).
    std::function<bool(CZR_ToolDlg&)> run;
    // Should the signal leave it open, it is ended instead of hung on.
    std::function<void()> end;
};

void PrintTo(const OpenLoop& loop, std::ostream* os) {
    *os << loop.name;
}

class ConsoleSignalCloseWhileAsking : public ::testing::TestWithParam<OpenLoop> {};

TEST_P(ConsoleSignalCloseWhileAsking, EndsTheLoopAndCloses) {
    ConsoleRig rig(3480, {0});
    ASSERT_TRUE(rig.Open());
    QStringList told;
    ConsoleSignalClose onSignal(rig.console(), [&told](const QString& line) { told << line; });
    ASSERT_TRUE(onSignal.Watching());

    bool ended = false;
    bool cancelled = false;
    bool forced = false;
    QTimer fallback;  // goes with the test
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
        forced = true;
        GetParam().end();
    });
    QTimer::singleShot(0, &rig.console(), [&] {
        QTimer::singleShot(100, [] { std::raise(SIGTERM); });
        fallback.start(5000);
        cancelled = GetParam().run(rig.console());
        ended = true;
    });
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return ended && rig.console().closed(); }, 10s));
    EXPECT_FALSE(forced) << "the signal left it open";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(onSignal.signal(), SIGTERM);
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(rig.console().findChild<CSettingsMenu*>()->dialog()->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ConsoleSignalCloseWhileAsking,
    ::testing::Values(OpenLoop{"Question",
                               [](CZR_ToolDlg& console) {
                                   return QMessageBox::warning(
                                              &console, QStringLiteral("warning"),
                                              QStringLiteral("reset factory?"),
                                              QMessageBox::Ok | QMessageBox::Cancel,
                                              QMessageBox::Ok) == QMessageBox::Cancel;
                               },
                               [] {
                                   for (QWidget* window : QApplication::topLevelWidgets()) {
                                       if (auto* box = qobject_cast<QMessageBox*>(window);
                                           box && box->isVisible()) {
                                           box->button(QMessageBox::Ok)->click();
                                       }
                                   }
                               }},
                      OpenLoop{"SettingsMenu",
                               [](CZR_ToolDlg& console) {
                                   console.findChild<CSettingsMenu*>()->button()->showMenu();
                                   return QApplication::activePopupWidget() == nullptr;
                               },
                               [] {
                                   if (auto* menu = qobject_cast<QMenu*>(
                                           QApplication::activePopupWidget())) {
                                       menu->actions().back()->trigger();  // "Apply..."
                                       menu->close();
                                   }
                               }}),
    [](const ::testing::TestParamInfo<OpenLoop>& info) { return std::string(info.param.name); });

}  // namespace
