#pragma once

#include "system_page.h"

// The "sys set" page of model 3480.
class CDa3480_SysSetDlg : public CSystemPage {
    Q_OBJECT

  public:
    explicit CDa3480_SysSetDlg(CStationContainer& container);
};
