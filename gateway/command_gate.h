#pragma once

#include <QString>

#include "gateway_config.h"

// What the gateway does with a command that came from the broker: send `text` (the command
// set's own, which may differ from what came in, e.g. clamped), or refuse it for `reason`.
struct GateDecision {
    bool accepted = false;
    QString text;
    QString reason;
};

// Codes outside the allow list are refused; allowed ones go through the same range checks the
// console's pages apply, for the station's model and its last reported unit. A code the gateway
// has no check for is refused too, whatever the list says.
GateDecision CheckGatewayCommand(const CommandConfig& commands, StationModel model, int unit,
                                 const QString& received);
