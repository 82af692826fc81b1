/*
 * Ties a RunWatcher to the profile runner page without the page knowing: the constructor looks up
 * the page and its controls by object name, and button clicks and container callbacks are then
 * forwarded with the current station state. The pages must already be in the container when the
 * hook is built.
 */
#include "ri7640_run_hook.h"

#include <QComboBox>
#include <QPushButton>

#include "station_container.h"
#include "station_page.h"

Ri7640RunHook::Ri7640RunHook(CStationContainer& container, RunRecordHost host)
    : QObject(&container), container_(container), watcher_(std::move(host)) {
    CStationPage* runner = nullptr;
    for (int i = 0; i < container.PageCount(); ++i) {
        if (container.Page(i)->objectName() == QLatin1String("CRi7640_GraphicDlg")) {
            runner = container.Page(i);
        }
    }
    // Without a runner page nothing is connected and list_ stays null, but the After... calls
    // still reach the watcher.
    if (runner == nullptr) {
        return;
    }
    list_ = runner->findChild<QComboBox*>(QStringLiteral("list_Profile"));
    // Connected after the page's own handlers, so these run once the page has sent.
    if (auto* run = runner->findChild<QPushButton*>(QStringLiteral("button_Run"))) {
        connect(run, &QPushButton::clicked, this, &Ri7640RunHook::OnRun);
    }
    if (auto* stop = runner->findChild<QPushButton*>(QStringLiteral("button_Stop"))) {
        connect(stop, &QPushButton::clicked, this, &Ri7640RunHook::OnStop);
    }
}

void Ri7640RunHook::OnRun() {
    std::optional<int> number;
    if (list_ != nullptr && list_->currentIndex() >= 0) {
        // Profile numbers count from 1, so list index 0 is profile 1; with no selection (index -1)
        // the number stays empty.
        number = list_->currentIndex() + 1;
    }
    watcher_.OnRunPressed(container_.State(), number);
}

void Ri7640RunHook::OnStop() {
    watcher_.OnStopPressed(container_.State());
}

void Ri7640RunHook::AfterReply() {
    watcher_.OnReply(container_.State(), container_.LastReply());
}

void Ri7640RunHook::AfterReplyError() {
    watcher_.OnReplyError();
}

void Ri7640RunHook::AfterConnectionLost() {
    watcher_.OnConnectionLost();
}
