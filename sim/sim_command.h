#pragma once

#include <string>
#include <string_view>

#include "sim_fields.h"
#include "sim_state.h"

// Two-character codes of a refused command.
inline constexpr const char* kErrUndefined = "00";
inline constexpr const char* kErrParam = "01";
inline constexpr const char* kErrLength = "02";
inline constexpr const char* kErrCannot = "03";
inline constexpr const char* kErrRange = "04";

// What a command handler decided: accepted with reply data, or refused with an error code.
struct SimOutcome {
    bool accepted = true;
    SimBytes data;
    std::string errorCode;

    static SimOutcome Ok(SimBytes data = {}) { return {true, std::move(data), {}}; }
    static SimOutcome Refuse(const char* code) { return {false, {}, code}; }
};

// One parsed command text: "C" + family + sub-code + parameters.
struct SimCommand {
    char family = 0;
    char sub = 0;
    std::string_view params;
    int channel = -1;  // 0..2 for sub-codes '1', '2', '3'
};

struct SimContext {
    SimStationState& state;
    const SimModelInfo& info;

    SimChannel& Channel(const SimCommand& cmd) const {
        return state.channels[static_cast<size_t>(cmd.channel)];
    }
    int TempMin() const { return info.tempMin[static_cast<size_t>(state.unit)]; }
    int TempMax() const { return info.tempMax[static_cast<size_t>(state.unit)]; }
    bool InTempRange(int value) const { return value >= TempMin() && value <= TempMax(); }
    // Offsets: -50..50 in Celsius, -90..90 in Fahrenheit.
    int OffsetLimit() const { return state.unit == kSimFahrenheit ? 90 : 50; }
};

using SimHandler = SimOutcome (*)(SimContext&, const SimCommand&);

// Decides one command text for the station: runs it on the state or refuses it.
SimOutcome DispatchCommand(SimContext& ctx, std::string_view text);
