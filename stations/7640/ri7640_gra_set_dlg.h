#pragma once

#include "station_page.h"

// The profile editor page of model 7640.
class CRi7640_GraSetDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRi7640_GraSetDlg(CStationContainer& container);
};
