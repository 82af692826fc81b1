/*
 * Picks the folder that recordings start in by testing whether the program's folder is a writable
 * directory; the home folder is returned untested.
 */
#include "record_folder.h"

#include <QDir>
#include <QFileInfo>

QString DefaultRecordFolder(const QString& programFolder, const QString& homeFolder) {
    const QFileInfo program(programFolder);
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable()) {
        return programFolder;
    }
    return homeFolder;
}

QString DefaultRecordFolder(const QString& programFolder) {
    return DefaultRecordFolder(programFolder, QDir::homePath());
}
