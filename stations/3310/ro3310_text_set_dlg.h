#pragma once

#include "station_page.h"

// The "text set" page of model 3310.
class CRo3310_TextSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRo3310_TextSetDlg(CStationContainer& container);
};
