#pragma once

#include <cstdint>

#include "station_model.h"
#include "station_state.h"

class CurveCalls;
class IConsoleServices;

// A positive reply, given from byte 2 on (group, sub-code, flags A and B, tool byte, data),
// decoded into the container's state. Missing bytes read as 0. Does not refresh any page.
void DecodeReply(StationModel model, StationState& state, const uint8_t* bytes, int length,
                 IConsoleServices& console);
// The same, drawing on `curve` instead of the console's curve.
void DecodeReply(StationModel model, StationState& state, const uint8_t* bytes, int length,
                 IConsoleServices& console, CurveCalls& curve);

// A refused reply, given from byte 2 on: shows the text of its two-character error code.
void ShowReplyError(StationModel model, const uint8_t* bytes, int length,
                    IConsoleServices& console);
