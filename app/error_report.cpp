#include "error_report.h"

#include <QByteArray>
#include <QFile>
#include <utility>

#include "clock.h"

namespace {

constexpr qint64 kLinesBeforeRotation = 5000;

// Lines as a line reader sees them: a last line without its line end counts too.
qint64 CountLines(QFile& file, bool* endsWithLineEnd) {
    qint64 lines = 0;
    char last = '\n';
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty()) {
            break;
        }
        lines += chunk.count('\n');
        last = chunk.back();
    }
    *endsWithLineEnd = last == '\n';
    return last == '\n' ? lines : lines + 1;
}

}  // namespace

ErrorReport::ErrorReport(QString folder, const IClock& clock)
    : folder_(std::move(folder)), clock_(clock) {}

QString ErrorReport::path() const {
    return folder_ + QStringLiteral("/log");
}

void ErrorReport::Write(const QString& message, const QString& sourceName, int line) {
    if (folder_.isEmpty()) {
        return;  // no log folder could be had: never fall back to the file system's root
    }
    const QString logPath = path();
    const QString stamp = clock_.Now().toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss"));

    QFile file(logPath);
    if (!file.open(QIODevice::ReadWrite)) {
        return;
    }
    bool endsWithLineEnd = true;  // so it is when this object wrote last
    const qint64 lines =
        file.size() == knownSize_ ? knownLines_ : CountLines(file, &endsWithLineEnd);
    // An entry after a last line without its line end continues that line.
    qint64 linesAfter = endsWithLineEnd ? lines + 1 : lines;
    if (lines > kLinesBeforeRotation) {
        linesAfter = 1;
        file.close();
        if (!QFile::rename(logPath, logPath + stamp)) {
            return;
        }
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            return;
        }
    } else if (!file.seek(file.size())) {
        return;
    }

    // The log keeps CR LF line ends on every platform.
    const QString entry =
        stamp + sourceName + QStringLiteral(" (%1)").arg(line) + message + QStringLiteral("\r\n");
    if (file.write(entry.toUtf8()) < 0 || !file.flush()) {
        knownSize_ = -1;
        return;
    }
    // Every entry ends with a line end, so the lines are the line ends now.
    knownLines_ = linesAfter;
    knownSize_ = file.size();
}
