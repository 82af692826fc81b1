#pragma once

#include <chrono>

#include "sim_state.h"

// Run-state codes the station reports.
inline constexpr int kRunNormal = 0;
inline constexpr int kRunSleep = 1;
inline constexpr int kRunStandby = 6;
inline constexpr int kRunHeating = 7;
inline constexpr int kRunCooling = 8;

// How fast a heater warms and cools, in degrees Celsius per second.
struct SimRates {
    double heatPerSecond = 5.0;
    double coolPerSecond = 3.0;
};

// Moves the station on by `span`: temperatures, standby and sleep timers, timing work and a
// running profile.
void AdvanceStation(SimStationState& state, const SimModelInfo& info,
                    std::chrono::milliseconds span, const SimRates& rates);

// Run-state code of channel index 0..2 as the status reply reports it.
int RunStateOf(const SimStationState& state, const SimModelInfo& info, int channel);

// Air flow the hot air blows now (a running profile's point, else the set air flow).
int CurrentAirFlow(const SimStationState& state);

// Starts the chosen profile when profile mode is on and it has points; true when it runs.
bool StartProfileRun(SimStationState& state);
