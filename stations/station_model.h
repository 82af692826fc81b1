#pragma once

#include <optional>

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

// The model of a model number (3310, 3420, 3480, 7640); nothing for any other number.
inline std::optional<StationModel> ModelOfNumber(int number) {
    switch (number) {
        case 3480:
            return StationModel::Da3480;
        case 7640:
            return StationModel::Ri7640;
        case 3420:
            return StationModel::Di3420;
        case 3310:
            return StationModel::Ro3310;
        default:
            return std::nullopt;
    }
}
