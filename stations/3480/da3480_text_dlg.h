#pragma once

#include "operation_soldering_page.h"

// The operation page of model 3480, channels 1 and 2.
class CDa3480_TextDlg : public CSolderingOperationPage {
    Q_OBJECT

  public:
    explicit CDa3480_TextDlg(CStationContainer& container);
};
