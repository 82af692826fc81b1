#pragma once

#include "channel_parameter_page.h"

// The "text set" page of model 3420.
class CDi3420_TextSetDlg : public CChannelParameterPage {
    Q_OBJECT

  public:
    explicit CDi3420_TextSetDlg(CStationContainer& container);
};
