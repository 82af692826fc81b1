#pragma once

#include "station_container.h"

class IStationObserver;

// The container of model 7640.
class CRi7640_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CRi7640_Dlg(IConsoleServices& console, QWidget* parent = nullptr);

    // The two buttons only this model has.
    void OnPageProfile();
    void OnPageProfileSet();

    // Told after each reply, failed exchange and closed connection; null: nobody. Not owned.
    void SetObserver(IStationObserver* observer) { observer_ = observer; }
    IStationObserver* Observer() const { return observer_; }

    // A profile write or delete that the station refuses, or that gets no answer, leaves the
    // record as the station last reported it, and the editor shows that again.
    int OnCommandReply(const uint8_t* bytes, int length) override;
    int OnPortStateChanged(int open) override;
    void OnLinkLost() override;
    void OnReplyError() override;

  protected:
    bool RepollWhenBusy(StationPage pressed) const override;

  private:
    void ShowStationsProfile();

    IStationObserver* observer_ = nullptr;
};
