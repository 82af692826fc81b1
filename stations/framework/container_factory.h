#pragma once

#include <memory>

#include "station_model.h"

class CStationContainer;
class IConsoleServices;
class QWidget;

// The container of a model, with its pages.
std::unique_ptr<CStationContainer> MakeStationContainer(StationModel model,
                                                        IConsoleServices& console,
                                                        QWidget* parent = nullptr);
