#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Far above any real settings file (a saved 7640 is about 6 KB).
inline constexpr qint64 kSettingsFileSizeMax = 1024 * 1024;

// The bytes of the settings file at `path`. Refused before anything is read, the reason in
// *error, when it is not a regular file (a FIFO would hang, a device never end) or is larger
// than kSettingsFileSizeMax.
std::optional<QByteArray> ReadSettingsFile(const QString& path, QString* error);
