#pragma once

#include "sim_state.h"

inline constexpr int kAmbientCelsius = 25;

// A new station as it leaves the factory: settings, tools, texts and the demo profile.
SimStationState MakeNewStation(const SimModelInfo& info, int address);

// "C00": settings back to their defaults (in Celsius); tools, texts, profiles and the
// measured temperatures stay.
void ApplyFactorySettings(SimStationState& state, const SimModelInfo& info);

// Switches the unit and converts every stored temperature into it, as the station's display does.
void ConvertStateUnit(SimStationState& state, int unit);

int ToFahrenheit(int celsius);
int ToCelsius(int fahrenheit);
double AmbientIn(int unit);
