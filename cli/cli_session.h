#pragma once

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include "cli_options.h"
#include "link_result.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitLinkFailed = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitRefused = 3;

// Opens the port, sends each command through the link worker and prints one line per command.
// Runs on the thread that owns the port (the application's main thread) and returns the exit
// status: kExitLinkFailed when an exchange failed, else kExitRefused when a station refused a
// command, else kExitOk.
int RunCliSession(const CliOptions& options, QTextStream& out, QTextStream& err);

// A reply payload whose second byte says the station refused the command.
bool IsRefusal(const QByteArray& payload);

// "C10: 01 50 31 30" for a reply payload, "C10: read fail: NAK" for a failed exchange,
// "C51999: refused 51: <the station's error text>" for a refusal (without a model, 0: the
// error code it sent). A failed exchange whose request may still reach the station says so
// after the failure.
QString FormatReplyLine(const QString& command, LinkResult result, const QByteArray& payload,
                        int modelNumber = 0, bool requestMayStillArrive = false);
