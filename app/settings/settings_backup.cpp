/*
 * Picks a free name beside the applied file and saves the station's settings there through
 * SaveSettingsFile.
 */
#include "settings_backup.h"

#include <QDir>
#include <QFileInfo>

#include "settings_save.h"

QString BackupPath(const QString& appliedFile, int address, const QDateTime& time) {
    const QFileInfo applied(appliedFile);
    // Only the last suffix is dropped, so "line.v2.json" keeps "line.v2"; a name with nothing
    // before its last dot falls back to "settings".
    const QString stem = applied.completeBaseName().isEmpty() ? QStringLiteral("settings")
                                                              : applied.completeBaseName();
    const QString base =
        applied.absoluteDir().filePath(QStringLiteral("%1.backup-%2-%3")
                                           .arg(stem, QString::asprintf("%03d", address),
                                                time.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QString path = base + QStringLiteral(".json");
    // An earlier backup is never replaced: it may be the only copy of the first settings.
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = QStringLiteral("%1-%2.json").arg(base).arg(n);
    }
    return path;
}

std::optional<QString> KeepBackup(const QString& appliedFile, const StationSettings& current,
                                  QString* error) {
    // The name carries the time stored with the settings, not the time of this call.
    const QString path = BackupPath(appliedFile, current.address, current.time);
    // A value here is the reason the save failed; an empty optional means the file was written.
    if (const std::optional<QString> failure = SaveSettingsFile(path, current)) {
        *error = *failure;
        return std::nullopt;
    }
    return path;
}
