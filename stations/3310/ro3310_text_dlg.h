#pragma once

#include "operation_soldering_page.h"

// The operation page of model 3310: one channel with its suction gun. Enter in the SetTempe
// edit sets the typed temperature.
class CRo3310_TextDlg : public CSolderingOperationPage {
    Q_OBJECT

  public:
    explicit CRo3310_TextDlg(CStationContainer& container);

  protected:
    void OnOK() override;
};
