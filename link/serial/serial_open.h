#pragma once

#include <QString>
#include <functional>

#include "serial_port.h"

// Opens the console's serial connection: the port by name, then the fixed line settings.
// A port that cannot be opened stays closed and nothing is shown. Refused line settings are
// reported (reportError) and shown (prompt), and the connection counts as open all the same.
// Returns true when the connection counts as open.
bool OpenSerialLink(ISerialPort& port, const QString& portName,
                    const std::function<void(const QString&)>& reportError,
                    const std::function<void(const QString&)>& prompt);

void CloseSerialLink(ISerialPort& port);

// The text shown when the line settings were refused.
QString SetStateFailText(int errorCode);
