#pragma once

#include "channel_parameter_page.h"

// The "text set" page of model 3310.
class CRo3310_TextSetDlg : public CChannelParameterPage {
    Q_OBJECT

  public:
    explicit CRo3310_TextSetDlg(CStationContainer& container);
};
