#pragma once

#include "station_container.h"

class Ri7640RunHook;
struct RunRecordHost;

// The container of model 7640.
class CRi7640_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CRi7640_Dlg(IConsoleServices& console, QWidget* parent = nullptr);

    // The two buttons only this model has.
    void OnPageProfile();
    void OnPageProfileSet();

    // Keeps a record of every run started from the profile runner (off until called).
    void EnableRunRecords(RunRecordHost host);
    Ri7640RunHook* runRecords() const { return runRecords_; }

    int OnCommandReply(const uint8_t* bytes, int length) override;
    int OnPortStateChanged(int open) override;
    void OnLinkLost() override;
    void OnReplyError() override;

  protected:
    bool RepollWhenBusy(StationPage pressed) const override;

  private:
    Ri7640RunHook* runRecords_ = nullptr;  // child of this container
};
