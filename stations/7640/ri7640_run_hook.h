#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "run_watcher.h"
#include "runs_dlg.h"

class CStationContainer;
class QComboBox;
class QPushButton;

// Keeps the record of every run started from the 7640 profile runner page. It listens to the
// page's Run and Stop buttons and to the container's replies, and puts "Runs..." beside them;
// what the page sends and shows is not changed.
class Ri7640RunHook : public QObject {
    Q_OBJECT

  public:
    Ri7640RunHook(CStationContainer& container, RunRecordHost host);

    RunWatcher& watcher() { return watcher_; }

    // Called by the container after its own handling.
    void AfterReply();
    void AfterReplyError();
    void AfterConnectionLost();

    // "Runs...": opens (or raises) the list of the records.
    void OnRuns();
    CRunsDlg* runsWindow() const { return runs_; }

  private:
    void OnRun();
    void OnStop();

    CStationContainer& container_;
    RunWatcher watcher_;
    QComboBox* list_ = nullptr;
    QPushButton* runsButton_ = nullptr;
    QPointer<CRunsDlg> runs_;
};
