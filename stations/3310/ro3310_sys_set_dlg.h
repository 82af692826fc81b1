#pragma once

#include "system_page.h"

// The "sys set" page of model 3310.
class CRo3310_SysSetDlg : public CSystemPage {
    Q_OBJECT

  public:
    explicit CRo3310_SysSetDlg(CStationContainer& container);
};
