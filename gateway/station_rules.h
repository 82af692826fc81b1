#pragma once

#include <array>
#include <cstdint>

#include "station_model.h"

// What the gateway keeps of a station's own settings to check commands against: its unit and
// its temperature limits per channel (index 0..2 for channels 1..3). Limits of 0 have not been
// read.
struct StationRules {
    int unit = 0;  // 0 Celsius, 1 Fahrenheit
    std::array<int, 3> tempLower{};
    std::array<int, 3> tempUpper{};
};

// Follows one reply payload (address byte, 'P' or 'N', group, sub-code, ...) with the console's
// own decoding: the unit from the status bytes that every positive reply carries, the limits
// from the replies that report them. A refused or too short reply changes nothing.
void FollowReply(StationModel model, StationRules& rules, const uint8_t* payload, int length);
