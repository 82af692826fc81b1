#pragma once

#include <QObject>
#include <QTextStream>

#include "cli_options.h"
#include "link_request.h"
#include "transport.h"

// Sends each command through a link worker over `transport` (serving `kind`) and prints one
// line per command. `context` lives on the calling thread, which runs the event loop here until
// the last result is in. Returns kExitLinkFailed when an exchange failed, else kExitRefused
// when a station refused a command, else kExitOk.
int RunExchanges(ITransport& transport, TransportKind kind, QObject& context,
                 const CliOptions& options, QTextStream& out, QTextStream& err);

// Writes `text` for the options' station into the request record, under its lock.
void WriteRequest(LinkRequest& request, TransportKind kind, const CliOptions& options,
                  const QString& text);
// The reply of the last exchange, under the reply lock.
QByteArray TakeReply(LinkRequest& request);
