#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "station_model.h"

// A short reading of a reply payload (address, 'P' or 'N', the command's code, data) for the
// traffic monitor: "status: ch1 260 C Heating", "refused 51: <the station's error text>",
// "accepted 1F". Empty for what no decoder knows. Without a model only the verdict and the
// command's code are read.
QString ReplyMeaning(std::optional<StationModel> model, const uint8_t* payload, int length);
