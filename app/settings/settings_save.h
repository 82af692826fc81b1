#pragma once

#include <QString>

#include <optional>

#include "station_settings.h"

// Writes the settings file to `path` all or nothing: into a temporary file beside it, every
// write checked, flushed and closed, then renamed over `path`. Nothing when it was written;
// otherwise "<path> could not be written: <reason>", and whatever was at `path` is left as it was.
// A target that exists and is no regular file (a device, a folder) is refused, never replaced.
std::optional<QString> SaveSettingsFile(const QString& path, const StationSettings& settings);
