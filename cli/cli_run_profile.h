#pragma once

#include <QTextStream>

#include <memory>

#include "cli_options.h"
#include "transport.h"

class QCoreApplication;
class QObject;

// A Gui application (offscreen when no platform is set) when the arguments ask for a profile
// run, whose report needs fonts; else a core application.
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv);

// Runs profile options.run.profile over --serial as the profile runner page does and keeps its
// record. Returns 0 when the record says pass, kExitRunFailed when it says fail, kExitRefused
// when the station refused the run before it started, kExitLinkFailed when the link failed
// before it started.
int RunCliProfile(const CliOptions& options, QTextStream& out, QTextStream& err);

// The same over a transport that is already open (tests hand one in).
int RunCliProfileOver(ITransport& transport, TransportKind kind, QObject& context,
                      const CliOptions& options, QTextStream& out, QTextStream& err);
