#pragma once

#include <QTextStream>

#include "cli_options.h"

// zr_cli --udp: the session over the network, through the console's "ethernet" transport.
int RunUdpCliSession(const CliOptions& options, QTextStream& out, QTextStream& err);
