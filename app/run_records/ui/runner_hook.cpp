/*
 * Ties the runner page and the station container to a RunWatcher, which does the recording. The
 * constructor finds the page's profile list and its buttons by object name and connects them;
 * button presses and station replies are then passed on to the watcher together with the
 * container's state. The "Runs..." window is refreshed when a recording begins and again after it
 * has ended, if it is open at that moment.
 */
#include "runner_hook.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>

#include "runs_dlg.h"

#include "station_container.h"
#include "station_page.h"

RunnerHook::RunnerHook(CStationContainer& container, RunRecordHost host)
    : QObject(&container),
      container_(container),
      watcher_(AlsoRefreshingTheWindow(std::move(host))) {
    // Done before the page is looked up, so the watcher has the user's limits even when the
    // constructor returns early below.
    watcher_.SetJudging(LoadRunJudging());
    CStationPage* runner = nullptr;
    for (int i = 0; i < container.PageCount(); ++i) {
        if (container.Page(i)->objectName() == QLatin1String("CRi7640_GraphicDlg")) {
            runner = container.Page(i);
        }
    }
    // Without the page no button is connected and list_ stays null, but the container's replies
    // still reach the watcher.
    if (runner == nullptr) {
        return;
    }
    list_ = runner->findChild<QComboBox*>(QStringLiteral("list_Profile"));
    // Connected after the page's own handlers, so these run once the page has sent.
    if (auto* run = runner->findChild<QPushButton*>(QStringLiteral("button_Run"))) {
        connect(run, &QPushButton::clicked, this, &RunnerHook::OnRun);
    }
    auto* stop = runner->findChild<QPushButton*>(QStringLiteral("button_Stop"));
    if (stop != nullptr) {
        connect(stop, &QPushButton::clicked, this, &RunnerHook::OnStop);
    }
    // "Runs..." goes into the row of Run and Stop, after them.
    auto* column = qobject_cast<QBoxLayout*>(runner->layout());
    QBoxLayout* row = nullptr;
    // Looks for the box layout that directly holds Stop. Row stays null, and no "Runs..." button
    // is made, when the page has no box layout or Stop is missing or nested deeper.
    for (int i = 0; column != nullptr && i < column->count() && row == nullptr; ++i) {
        auto* inner = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout());
        if (inner != nullptr && stop != nullptr && inner->indexOf(stop) >= 0) {
            row = inner;
        }
    }
    if (row != nullptr) {
        runsButton_ = new QPushButton(QStringLiteral("Runs..."), runner);
        runsButton_->setObjectName(QStringLiteral("button_Runs"));
        runsButton_->setAccessibleName(QStringLiteral("Runs..."));
        // Push buttons in a dialog are auto-default, so Enter could otherwise press this one.
        runsButton_->setAutoDefault(false);
        row->insertWidget(row->indexOf(stop) + 1, runsButton_);
        connect(runsButton_, &QPushButton::clicked, this, &RunnerHook::OnRuns);
    }
}

RunRecordHost RunnerHook::AlsoRefreshingTheWindow(RunRecordHost host) {
    // The host's own callback is moved into the lambda before the member is overwritten, and it
    // still runs first.
    host.finished = [this, finished = std::move(host.finished)](const RunWriter& run) {
        if (finished) {
            finished(run);
        }
        // Once the watcher has let the run go, so that it no longer counts as running.
        QMetaObject::invokeMethod(this, &RunnerHook::RefreshWindow, Qt::QueuedConnection);
    };
    return host;
}

void RunnerHook::RefreshWindow() {
    if (runs_ != nullptr) {
        runs_->Refresh();
    }
}

void RunnerHook::OnRuns() {
    if (runs_ == nullptr) {
        // The folder is asked for only when a window is created; one that is already open keeps
        // the folder it was given.
        const QString folder = watcher_.host().folder ? watcher_.host().folder() : QString();
        runs_ = new CRunsDlg(folder, &watcher_, {}, container_.window());
        // Closing deletes the window, and the QPointer runs_ turns null with it, so the next press
        // builds a new one.
        runs_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        runs_->Refresh();
    }
    runs_->show();
    runs_->raise();
}

void RunnerHook::OnRun() {
    // Profile numbers count from 1 and list rows from 0: row 0 gives 1. With no row chosen the
    // number stays empty.
    std::optional<int> number;
    if (list_ != nullptr && list_->currentIndex() >= 0) {
        number = list_->currentIndex() + 1;
    }
    watcher_.OnRunPressed(container_.State(), number);
}

void RunnerHook::OnStop() {
    watcher_.OnStopPressed(container_.State());
}

void RunnerHook::AfterReply() {
    // Comparing before and after the reply catches just the step into recording; the end of a run
    // comes through the finished callback.
    const bool wasRecording = watcher_.recording();
    watcher_.OnReply(container_.State(), container_.LastReply());
    if (!wasRecording && watcher_.recording()) {
        RefreshWindow();  // a run began: it shows as running
    }
}

void RunnerHook::AfterReplyError() {
    watcher_.OnReplyError();
}

void RunnerHook::AfterConnectionLost() {
    watcher_.OnConnectionLost();
}
