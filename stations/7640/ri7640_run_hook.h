#pragma once

#include <QObject>

#include <memory>

#include "run_watcher.h"

class CStationContainer;
class QComboBox;

// Keeps the record of every run started from the 7640 profile runner page. It listens to the
// page's Run and Stop buttons and to the container's replies; the page itself is not changed
// and nothing more is sent.
class Ri7640RunHook : public QObject {
    Q_OBJECT

  public:
    Ri7640RunHook(CStationContainer& container, RunRecordHost host);

    RunWatcher& watcher() { return watcher_; }

    // Called by the container after its own handling.
    void AfterReply();
    void AfterReplyError();
    void AfterConnectionLost();

  private:
    void OnRun();
    void OnStop();

    CStationContainer& container_;
    RunWatcher watcher_;
    QComboBox* list_ = nullptr;
};
