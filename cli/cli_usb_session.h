#pragma once

#include <QTextStream>

#include "cli_options.h"
#include "hid_backend.h"

// Finds and opens the station's USB HID device through `backend`, then runs the commands over
// it as the console does. Returns the exit status: 0 every exchange succeeded, 1 otherwise
// (also when the station could not be opened, with the reason on err).
int RunUsbCliSession(const CliOptions& options, IHidBackend& backend, QTextStream& out,
                     QTextStream& err);
