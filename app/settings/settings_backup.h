#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "station_settings.h"

// Before an apply writes to a station, its settings as read are kept beside the applied file,
// so that one more apply undoes it: "line.json" gives
// "line.backup-005-20260304-050607.json" for address 5; a name already taken gets "-2", "-3".
QString BackupPath(const QString& appliedFile, int address, const QDateTime& time);

// Saves `current` (read from the station at current.address) under BackupPath. The path, or
// nothing with the reason in *error.
std::optional<QString> KeepBackup(const QString& appliedFile, const StationSettings& current,
                                  QString* error);
