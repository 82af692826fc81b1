/*
 * Maps each listed station model to a fixed digit string, and a value outside the list to "?".
 */
#pragma once

#include "station_model.h"

// The model's number, for test names.
inline const char* ModelName(StationModel model) {
    switch (model) {
        case StationModel::Da3480:
            return "3480";
        case StationModel::Ri7640:
            return "7640";
        case StationModel::Di3420:
            return "3420";
        case StationModel::Ro3310:
            return "3310";
    }
    return "?";
}
