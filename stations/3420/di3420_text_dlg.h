#pragma once

#include "station_page.h"

// The operation page of model 3420.
class CDi3420_TextDlg : public CPollingPage {
    Q_OBJECT

  public:
    explicit CDi3420_TextDlg(CStationContainer& container);
};
