#include "console_signal_close.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <optional>

#include "signal_close_target.h"
#include "stop_signals.h"

namespace {

// A close the user began (its question open, its stop waited for) is let finish first.
constexpr int kRetryMs = 50;

// Answers every open prompt with Cancel and closes an open menu: their loops hold the close
// back, and a signal never waits for a user.
bool DismissPrompts() {
    bool any = false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();  // one a try: a submenu's parent is next
        any = true;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
                cancel->click();
            } else {
                box->reject();
            }
            any = true;
        } else if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
            chooser->reject();
            any = true;
        }
    }
    return any;
}

}  // namespace

ConsoleSignalClose::ConsoleSignalClose(ISignalCloseTarget& console,
                                       std::function<void(const QString&)> tell)
    : console_(console),
      tell_(std::move(tell)),
      signals_(std::make_unique<StopSignals>(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP},
                                             [this](int signal) { OnSignal(signal); })) {}

ConsoleSignalClose::~ConsoleSignalClose() = default;

bool ConsoleSignalClose::Watching() const {
    return signals_->Watching();
}

void ConsoleSignalClose::OnSignal(int signal) {
    if (signal_ != 0) {
        // The stop under way (the Stop sequence, a settings run's closing pair) is seen through.
        tell_(QStringLiteral("zr_tool: %1: %2")
                  .arg(StopSignalName(signal),
                       closed_ ? QStringLiteral("already closed")
                               : QStringLiteral("already stopping after %1: the stop under way "
                                                "goes on")
                                     .arg(StopSignalName(signal_))));
        return;
    }
    signal_ = signal;
    // Out of the notifier's call: the close waits for replies, and a second signal must be seen.
    QTimer::singleShot(0, this, [this] { TryClose(); });
}

void ConsoleSignalClose::TryClose() {
    if (DismissPrompts()) {
        QTimer::singleShot(kRetryMs, this, [this] { TryClose(); });
        return;
    }
    const std::optional<QStringList> stopped = console_.StopForSignal();
    if (!stopped) {
        QTimer::singleShot(kRetryMs, this, [this] { TryClose(); });
        return;
    }
    // Told before the close steps, which a stuck worker ends with the process.
    for (const QString& line : *stopped) {
        tell_(QStringLiteral("zr_tool: %1: %2").arg(StopSignalName(signal_), line));
    }
    console_.CloseAfterSignal(signal_);
    closed_ = true;
}
