#pragma once

#include <QTextStream>

#include <functional>

#include "cli_options.h"
#include "hid_backend.h"
#include "hid_device.h"

// Finds and opens the station's USB HID device through `backend`, then runs the commands over
// it as the console does. Returns the exit status: 0 every exchange succeeded, 1 otherwise
// (also when the station could not be opened, with the reason on err). A failed exchange whose
// report the kernel still holds says that the report may still reach the station. `prepare`
// is given the device before it is opened (tests shorten its second and kernel write bound).
int RunUsbCliSession(const CliOptions& options, IHidBackend& backend, QTextStream& out,
                     QTextStream& err, const std::function<void(HidDevice&)>& prepare = {});
