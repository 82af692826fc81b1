#pragma once

#include "station_page.h"

// The "text set" page of model 7640.
class CRi7640_TextSedDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRi7640_TextSedDlg(CStationContainer& container);
};
