#pragma once

#include <QString>

// Folder of the running executable, without a trailing separator.
QString GetModuleFolder();

// Where the error log goes: the program's folder when it can be written to, else the user's
// state folder (stateHome/zr_tool, with stateHome defaulting to home/.local/state), created when
// missing. Returns an empty string when no folder can be had; the log is then dropped.
QString ChooseLogFolder(const QString& programFolder, const QString& xdgStateHome,
                        const QString& homeFolder);
// The same with $XDG_STATE_HOME and the user's home folder.
QString ChooseLogFolder(const QString& programFolder);
