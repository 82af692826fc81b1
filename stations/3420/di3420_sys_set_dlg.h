#pragma once

#include "system_page.h"

// The "sys set" page of model 3420.
class CDi3420_SysSetDlg : public CSystemPage {
    Q_OBJECT

  public:
    explicit CDi3420_SysSetDlg(CStationContainer& container);
};
