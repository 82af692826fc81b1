#pragma once

#include <QTextStream>

#include "cli_options.h"

// zr_cli --doctor: the connection doctor's report for this machine, judged for the link the
// options name (--serial PATH, --usb, --udp HOST:PORT, or the word ethernet_udp), if any. 0 when
// it found no problem, 1 when it did, 2 for anything else on the command line.
int RunCliDoctor(const CliOptions& options, QTextStream& out);
