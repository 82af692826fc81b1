#pragma once

#include "station_page.h"

// The "sys set" page of model 3310.
class CRo3310_SysSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRo3310_SysSetDlg(CStationContainer& container);
};
