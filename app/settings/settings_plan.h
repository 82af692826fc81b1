#pragma once

#include <QString>
#include <QStringList>

#include "station_settings.h"

// The reads that fill a container's record with every setting: system page, function
// parameters and, on the 7640, the 25 profiles. Nothing here switches an output or a mode.
QStringList SettingsReadPlan(StationModel model);

// The commands that give a station of `stationModel` the saved settings, unit first, each built
// and range-checked by the command set. Refused (nothing to send) with a message naming the
// setting when the file is for another model or any value fails its check.
struct SettingsWritePlan {
    QStringList commands;
    QString refusal;
    bool Ok() const { return refusal.isEmpty(); }
};
SettingsWritePlan BuildWritePlan(const StationSettings& settings, StationModel stationModel);

// The profile number of a profile read, or 0 for any other command.
int ProfileReadNumber(const QString& command);
