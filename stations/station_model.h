#pragma once

// Index of the console's model selector.
enum class StationModel : int {
    Da3480 = 0,
    Ri7640 = 1,
    Di3420 = 2,
    Ro3310 = 3,
};
inline constexpr int kStationModelCount = 4;

// Temperature unit as the station reports it (the console's tempUnit).
inline constexpr int kUnitCelsius = 0;
inline constexpr int kUnitFahrenheit = 1;
