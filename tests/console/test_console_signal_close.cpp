// A stop signal while a message box waits for the user: the box is answered Cancel (a signal
// never waits for a person) and the console closes all the same, with nothing to tell.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <optional>

#include "console_rig.h"
#include "console_signal_close.h"
#include "qt_printers.h"

namespace {

using namespace std::chrono_literals;

TEST(ConsoleSignalClose, AnOpenQuestionIsCancelledAndTheConsoleCloses) {
    ConsoleRig rig(3480, {0});
    ASSERT_TRUE(rig.Open());
    QStringList told;
    ConsoleSignalClose onSignal(rig.console(), [&told](const QString& line) { told << line; });
    ASSERT_TRUE(onSignal.Watching());

    // The box's own modal loop runs while the signal comes.
    std::optional<QMessageBox::StandardButton> answer;
    QTimer::singleShot(0, &rig.console(), [&] {
        QTimer::singleShot(100, [] { std::raise(SIGTERM); });
        // Should the signal leave the box open, it is answered OK, not hung on.
        QTimer::singleShot(5000, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        answer = QMessageBox::warning(&rig.console(), QStringLiteral("warning"),
                                      QStringLiteral("reset factory?"),
                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    });
    ASSERT_TRUE(
        ConsoleRig::WaitFor([&] { return answer.has_value() && rig.console().closed(); }, 10s));
    EXPECT_EQ(*answer, QMessageBox::Cancel);
    EXPECT_EQ(onSignal.signal(), SIGTERM);
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
