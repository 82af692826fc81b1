#pragma once

#include <QString>

#include "station_model.h"

// Run-state text of the operation pages; model 7640 shows code 0 as an empty text.
QString RunStateText(StationModel model, int code);

// Tool type text; 0 "Unknow" also means no tool.
QString ToolText(int code);

// Text of a refused reply's two-character error code, and how long it is shown.
QString ReplyErrorText(StationModel model, char c0, char c1);
int ReplyErrorSeconds(StationModel model);
