#pragma once

#include <cstdint>
#include <string_view>

#include "sim_fields.h"
#include "sim_state.h"

// Status flags carried by every positive reply.
struct SimStatusFlags {
    uint8_t a = 0;     // bit 0 pen on, bit 2 suction gun on
    uint8_t b = 0;     // bit 0 unit, bits 1-3 channel on, bits 4-6 locked, bit 7 keypad tone off
    uint8_t tool = 0;  // channel 1 in bits 0-3, channel 2 in bits 4-7
};

SimStatusFlags StatusFlagsOf(const SimStationState& state);

// Reply payloads: address, 'P' or 'N', the family and sub-code characters of the command,
// then the flags and data of an accepted command or the error code of a refused one.
// A command text too short to name them repeats what it has, padded with spaces.
SimBytes EncodeAccepted(int address, std::string_view command, const SimStationState& state,
                        const SimBytes& data);
SimBytes EncodeRefused(int address, std::string_view command, std::string_view errorCode);
