#include "settings_save.h"

#include <QFileInfo>
#include <QSaveFile>

#include "settings_file.h"

namespace {

QString Failure(const QString& path, const QString& reason) {
    return QStringLiteral("%1 could not be written: %2").arg(path, reason);
}

}  // namespace

std::optional<QString> SaveSettingsFile(const QString& path, const StationSettings& settings) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        return Failure(path, QStringLiteral("it is not a regular file"));
    }
    const QByteArray bytes = SettingsToJson(settings);
    // QSaveFile writes beside the target and renames only when every step went well. Unbuffered,
    // so that each write's own result tells whether the bytes are in the file: a buffered write
    // that fails later, on the flush, is not seen by QSaveFile.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return Failure(path, file.errorString());
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return Failure(path, reason.isEmpty() ? QStringLiteral("the write stopped") : reason);
        }
        done += n;
    }
    if (!file.flush() || !file.commit()) {
        return Failure(path, file.errorString());
    }
    return std::nullopt;
}
