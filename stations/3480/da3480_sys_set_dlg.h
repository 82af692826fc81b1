#pragma once

#include "station_page.h"

// The "sys set" page of model 3480.
class CDa3480_SysSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CDa3480_SysSetDlg(CStationContainer& container);
};
