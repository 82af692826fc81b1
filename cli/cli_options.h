#pragma once

#include <QString>
#include <QStringList>

// What zr_cli was asked for on its command line.
struct CliOptions {
    QString port;
    bool usb = false;  // the station's USB HID device instead of a serial port
    int address = 0;
    int timeoutSeconds = 1;
    QStringList commands;  // trimmed, each 3..193 characters
    bool help = false;
};

inline constexpr int kCommandTextMin = 3;
inline constexpr int kCommandTextMax = 193;

// False with a message in *error when the arguments are unusable.
bool ParseCliOptions(const QStringList& arguments, CliOptions* options, QString* error);

QString CliUsageText();
