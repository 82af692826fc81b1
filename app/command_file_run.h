#pragma once

#include <QString>
#include <QStringList>

// State of a command-file run, shared by the sender's buttons and the console's result handler.
struct CommandFileRun {
    QStringList fileCommands;   // the loaded lines followed by "END"
    int fileCommandIndex = -1;  // next line to send; -1 idle
    bool fileSending = false;   // a run is active
    bool fileLoop = false;      // "loop" was ticked when the run started
    int fileRepeats = 0;        // further passes still to run; -1 endless
};

// Marks the end of a command list; never sent as a command, except as the first line of a pass.
inline const QString kFileListEnd = QStringLiteral("END");
