#pragma once

#include <QObject>
#include <QTextStream>

#include <functional>

#include "cli_options.h"
#include "link_request.h"
#include "transport.h"

// Sends each command through the link layer's client over `transport` (serving `kind`) and
// prints one line per command; the calling thread handles its events meanwhile. When an
// exchange fails and linkGone says the line went away, it says so and stops. Returns
// kExitLinkFailed when an exchange failed, else kExitRefused when a station refused a command,
// else kExitOk.
int RunExchanges(ITransport& transport, TransportKind kind, QObject& context,
                 const CliOptions& options, QTextStream& out, QTextStream& err,
                 const std::function<bool()>& linkGone = {});
