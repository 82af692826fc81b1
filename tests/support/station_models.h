#pragma once

#include <memory>

#include "container_factory.h"
#include "station_container.h"
#include "station_model.h"

// Shared by the page tests: a model's container, and the model's number for test names.
inline std::unique_ptr<CStationContainer> MakeContainer(StationModel model,
                                                        IConsoleServices& console) {
    return MakeStationContainer(model, console);
}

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
