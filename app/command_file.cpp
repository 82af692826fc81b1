#include "command_file.h"

#include "command_file_run.h"

QStringList ParseCommandFile(const QByteArray& content) {
    QStringList commands;
    // Line ends are LF or CR LF; the CR goes with the trimming.
    for (const QByteArray& raw : content.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (!line.isEmpty()) {
            commands.push_back(line.toUpper());
        }
    }
    if (!commands.isEmpty()) {
        commands.push_back(kFileListEnd);
    }
    return commands;
}

QString CommandFileFilter() {
    return QStringLiteral("文本文件 (*.txt *.html);;All files (*)");
}
