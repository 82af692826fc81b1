#include "operation_page.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTimer>

#include "command_set.h"
#include "console_services.h"
#include "station_container.h"

namespace {

constexpr int kReplyTimeoutSeconds = 1;

bool IsEnter(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier &&
           (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

}  // namespace

COperationPage::COperationPage(CStationContainer& container) : CPollingPage(container) {
    pollingEnabled = 0;
    // Runs for the page's whole life, hidden or not; OnTimer decides whether to send.
    timer_ = new QTimer(this);
    timer_->setInterval(kPollPeriodMs);
    connect(timer_, &QTimer::timeout, this, &COperationPage::OnTimer);
    timer_->start();
}

void COperationPage::OnTimer() {
    IConsoleServices& console = Console();
    // A range of addresses or a command file owns the link: no status queries then.
    if (console.EndAddress() != 0 || console.IsFileSending()) {
        return;
    }
    if (pollingEnabled == 0) {
        return;
    }
    const StationState& state = State();
    if (state.portOpen == 0) {
        return;
    }
    // A pending read sequence goes first.
    if (state.sequenceIndex == -1) {
        console.SubmitCommand(kReadStatus, kReplyTimeoutSeconds);
    }
}

void COperationPage::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(*event)) {
        OnOK();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CPollingPage::keyPressEvent(event);
}

void ShowCaption(QAbstractButton& button, const QString& caption) {
    button.setText(caption);
    button.setAccessibleName(caption);
}
