#pragma once

#include "system_page.h"

// The "sys set" page of model 7640. It can also save its system settings to flash.
class CRi7640_SysSetDlg : public CSystemPage {
    Q_OBJECT

  public:
    explicit CRi7640_SysSetDlg(CStationContainer& container);
};
