#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "run_watcher.h"
#include "runs_dlg.h"
#include "station_observer.h"

class CStationContainer;
class QComboBox;
class QPushButton;

// Keeps the record of every run started from the 7640 profile runner page. It listens to the
// page's Run and Stop buttons and to the container's replies, and puts "Runs..." beside them;
// what the page sends and shows is not changed.
class RunnerHook : public QObject, public IStationObserver {
    Q_OBJECT

  public:
    // container: the 7640 container, whose runner page gets "Runs...".
    RunnerHook(CStationContainer& container, RunRecordHost host);

    RunWatcher& watcher() { return watcher_; }

    void AfterReply() override;
    void AfterReplyError() override;
    void AfterConnectionLost() override;

    // "Runs...": opens (or raises) the list of the records.
    void OnRuns();
    CRunsDlg* runsWindow() const { return runs_; }

  private:
    // The host with its end of a run also refreshing "Runs...".
    RunRecordHost AlsoRefreshingTheWindow(RunRecordHost host);
    void RefreshWindow();
    void OnRun();
    void OnStop();

    CStationContainer& container_;
    RunWatcher watcher_;
    QComboBox* list_ = nullptr;
    QPushButton* runsButton_ = nullptr;
    QPointer<CRunsDlg> runs_;
};
