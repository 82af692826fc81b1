#pragma once

#include "channel_parameter_page.h"

// The "text set" page of model 3480.
class CDa3480_TextSetDlg : public CChannelParameterPage {
    Q_OBJECT

  public:
    explicit CDa3480_TextSetDlg(CStationContainer& container);
};
