#pragma once

#include <QString>

// The recording folder a run starts with: the program's folder when it can be written to,
// else the user's home folder.
QString DefaultRecordFolder(const QString& programFolder, const QString& homeFolder);
// The same with the user's home folder.
QString DefaultRecordFolder(const QString& programFolder);
