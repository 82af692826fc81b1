/*
 * Adds only a constructor; everything else is inherited from CStationContainer.
 */
#pragma once

#include "station_container.h"

// The container of model 3310.
class CRo3310_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CRo3310_Dlg(IConsoleServices& console, QWidget* parent = nullptr);
};
