#pragma once

#include "operation_soldering_page.h"

// The operation page of model 3420, one channel.
class CDi3420_TextDlg : public CSolderingOperationPage {
    Q_OBJECT

  public:
    explicit CDi3420_TextDlg(CStationContainer& container);
};
