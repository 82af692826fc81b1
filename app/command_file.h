#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Command lines of a command file: each line trimmed and in upper case, empty lines skipped,
// "END" appended. A file without any command gives an empty list, so that Send reports
// "cmd array is empty" instead of sending "END" to the station.
QStringList ParseCommandFile(const QByteArray& content);

// The filter of the command file chooser, in Qt's "description (patterns)" form.
QString CommandFileFilter();
