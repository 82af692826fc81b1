#pragma once

#include <QObject>
#include <QTextStream>

#include "cli_options.h"
#include "transport.h"

// Sends each command through a link worker over `transport` (serving `kind`) and prints one
// line per command. `context` lives on the calling thread, which runs the event loop here until
// the last result is in. Returns 0 when every exchange succeeded, 1 otherwise.
int RunExchanges(ITransport& transport, TransportKind kind, QObject& context,
                 const CliOptions& options, QTextStream& out, QTextStream& err);
