#pragma once

#include <cstdint>

#include "reply_findings.h"
#include "station_model.h"
#include "station_state.h"

class CurveCalls;

// A positive reply, given from byte 2 on (group, sub-code, flags A and B, tool byte, data),
// decoded into the container's state. Missing bytes read as 0. Draws nothing.
ReplyFindings DecodeReply(StationModel model, StationState& state, const uint8_t* bytes,
                          int length);
// The same, drawing on `curve`.
ReplyFindings DecodeReply(StationModel model, StationState& state, const uint8_t* bytes, int length,
                          CurveCalls& curve);

// A refused reply, given from byte 2 on: the text of its two-character error code.
ReplyMessage RefusalMessage(StationModel model, const uint8_t* bytes, int length);

// Queues the follow-up reads into the state's command sequence.
void QueueFollowUps(StationState& state, const ReplyFindings& findings);
