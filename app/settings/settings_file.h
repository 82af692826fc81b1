#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "station_settings.h"

inline constexpr int kSettingsFormatVersion = 1;

// The settings file: UTF-8 JSON, indented, values in page order.
QByteArray SettingsToJson(const StationSettings& settings);

// Reads a settings file; nothing, with the reason in *error, when it is damaged: not JSON, another
// format version, an unknown model or unit, a setting missing, unknown, repeated or not a whole
// number, a profile out of place. Values are not range-checked here; writing them is.
std::optional<StationSettings> SettingsFromJson(const QByteArray& json, QString* error);
