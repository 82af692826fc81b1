#pragma once

#include <QString>

#include "gateway_config.h"
#include "station_rules.h"

// What the gateway does with a command that came from the broker: send `text` (the command
// set's own, which may differ from what came in, e.g. clamped), or refuse it for `reason`.
struct GateDecision {
    bool accepted = false;
    QString text;
    QString reason;
};

// Codes outside the allow list are refused; allowed ones go through the same range checks the
// console's pages apply, for the station's model and its last reported unit, and a set
// temperature is clamped to the station's limits as the operation pages do. A code the gateway
// has no check for is refused too, whatever the list says.
GateDecision CheckGatewayCommand(const CommandConfig& commands, StationModel model,
                                 const StationRules& station, const QString& received);

// A set temperature (C51, C52, C53): clamped to the station's limits, so those are read first.
bool UsesStationLimits(const QString& received);
