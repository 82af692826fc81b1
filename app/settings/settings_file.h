#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "station_settings.h"

inline constexpr int kSettingsFormatVersion = 1;

// The settings file: UTF-8 JSON, indented, values in page order.
QByteArray SettingsToJson(const StationSettings& settings);

// Reads a settings file strictly; nothing, with the reason in *error naming the key, when it is
// damaged: not JSON, another format version, an unknown model or unit, a key unknown, missing or
// of the wrong type anywhere in the file, a setting missing, unknown or repeated, a profile out of
// place or without its "points" list. Setting values are range-checked by the write plan.
std::optional<StationSettings> SettingsFromJson(const QByteArray& json, QString* error);
