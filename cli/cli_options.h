#pragma once

#include "command_text.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include "cli_run_options.h"
#include "cli_settings.h"

// What zr_cli was asked for on its command line.
struct CliOptions {
    QString port;
    // Over the network instead of a serial port: the station's IPv4 address and UDP port, and
    // the local port its replies come to.
    QString udpHost;
    uint16_t udpPort = 0;
    uint16_t localPort = 7500;
    bool usb = false;  // the station's USB HID device instead of a serial port
    int address = 0;
    int timeoutSeconds = 1;
    QStringList commands;  // trimmed, each 3..193 characters
    bool help = false;
    bool doctor = false;  // --doctor: check the machine's ports, groups and network instead
    // --trace: a traffic row per exchange on stderr; --model reads status replies for it.
    bool trace = false;
    int model = 0;  // 3310, 3420, 3480, 7640; 0 none
    CliSettingsOptions settings;
    CliRunOptions run;  // --run-profile and its options
};

// False with a message in *error when the arguments are unusable.
bool ParseCliOptions(const QStringList& arguments, CliOptions* options, QString* error);

QString CliUsageText();
