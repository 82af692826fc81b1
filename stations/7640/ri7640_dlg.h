#pragma once

#include "station_container.h"

// The container of model 7640.
class CRi7640_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CRi7640_Dlg(IConsoleServices& console, QWidget* parent = nullptr);

    // The two buttons only this model has.
    void OnPageProfile();
    void OnPageProfileSet();

  protected:
    bool RepollWhenBusy(StationPage pressed) const override;
};
