#pragma once

#include "station_page.h"

// The "sys set" page of model 7640.
class CRi7640_SysSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRi7640_SysSetDlg(CStationContainer& container);
};
