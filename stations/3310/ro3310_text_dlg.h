#pragma once

#include "station_page.h"

// The operation page of model 3310.
class CRo3310_TextDlg : public CPollingPage {
    Q_OBJECT

  public:
    explicit CRo3310_TextDlg(CStationContainer& container);
};
