/*
 * Parses the command line and hands over to exactly one mode, whose result becomes the exit
 * status. The first match wins: help, doctor, profile, settings, then the plain command session.
 */
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli_doctor.h"
#include "cli_options.h"
#include "cli_run_profile.h"
#include "cli_session.h"

int main(int argc, char** argv) {
    // Must exist before QCoreApplication::arguments() is called below, and lives until main
    // returns.
    const auto app = MakeCliApplication(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    CliOptions options;
    QString error;
    if (!ParseCliOptions(QCoreApplication::arguments(), &options, &error)) {
        err << "zr_cli: " << error << "\n\n" << CliUsageText();
        return kExitBadArguments;
    }
    if (options.help) {
        out << CliUsageText();
        return 0;
    }
    if (options.doctor) {
        return RunCliDoctor(options, out);
    }
    if (options.run.profile != 0) {
        return RunCliProfile(options, out, err);
    }
    if (options.settings.action != CliSettingsOptions::Action::None) {
        return RunCliSettings(options, out, err);
    }
    return RunCliSession(options, out, err);
}
