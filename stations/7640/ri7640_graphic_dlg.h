#pragma once

#include "station_page.h"

// The profile runner page of model 7640.
class CRi7640_GraphicDlg : public CPollingPage {
    Q_OBJECT

  public:
    explicit CRi7640_GraphicDlg(CStationContainer& container);
};
