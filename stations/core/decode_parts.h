#pragma once

#include "reply_reader.h"
#include "station_model.h"
#include "station_state.h"

class CurveCalls;
struct ReplyFindings;

// Pieces of the reply decoding, one per table or layout.
void DecodeStatusFlags(StationRecord& record, const ReplyReader& reply);
// "10": run states, temperatures (7640 also the air flow), then one recorder sample.
void DecodeStatusReply(StationModel model, StationRecord& record, const ReplyReader& reply,
                       ReplyFindings& found);
// "1J": upper and lower limit of channel 3, then 2, then 1.
void DecodeLimitsReadBack(StationRecord& record, const ReplyReader& reply);
// "S1" / "S2".
void DecodeIdentityText(StationState& state, const ReplyReader& reply);

void DecodeSolderingData(StationModel model, StationState& state, const ReplyReader& reply,
                         ReplyFindings& found);
void DecodeHotAirData(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                      CurveCalls& curve);

// Model 7640: "D2" profile data and "1H" run progress.
void DecodeProfileData(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                       CurveCalls& curve);
void DecodeRunProgress(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                       CurveCalls& curve);
// "E1": the station stored the profile write or delete the state awaits.
void AcceptProfileWrite(StationState& state);
