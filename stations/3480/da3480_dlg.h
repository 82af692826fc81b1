/*
 * Leaves all behaviour to CStationContainer and declares just the constructor.
 */
#pragma once

#include "station_container.h"

// The container of model 3480.
class CDa3480_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CDa3480_Dlg(IConsoleServices& console, QWidget* parent = nullptr);
};
