/*
 * Contributes a constructor only; the container's behaviour comes from CStationContainer.
 */
#pragma once

#include "station_container.h"

// The container of model 3420.
class CDi3420_Dlg : public CStationContainer {
    Q_OBJECT

  public:
    explicit CDi3420_Dlg(IConsoleServices& console, QWidget* parent = nullptr);
};
