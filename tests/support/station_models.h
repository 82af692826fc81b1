#pragma once

#include <memory>

#include "container_factory.h"
#include "model_name.h"
#include "station_container.h"
#include "station_model.h"

// Shared by the page tests: a model's container.
inline std::unique_ptr<CStationContainer> MakeContainer(StationModel model,
                                                        IConsoleServices& console) {
    return MakeStationContainer(model, console);
}
