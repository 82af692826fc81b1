#pragma once

#include "station_page.h"

// The hot-air operation page of model 7640.
class CRi7640_TextDlg : public CPollingPage {
    Q_OBJECT

  public:
    explicit CRi7640_TextDlg(CStationContainer& container);
};
