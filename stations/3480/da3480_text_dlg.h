#pragma once

#include "station_page.h"

// The operation page of model 3480.
class CDa3480_TextDlg : public CPollingPage {
    Q_OBJECT

  public:
    explicit CDa3480_TextDlg(CStationContainer& container);
};
