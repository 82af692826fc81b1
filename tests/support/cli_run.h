#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// zr_cli run as a user runs it: its exit code and what it printed. exitCode stays -1 when it
// did not end by itself within the bound (it is then killed).
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// childSetup, when given, runs in the child between fork and exec (limits, capabilities).
inline CliRun RunCliProgram(const QString& program, const QStringList& arguments,
                            int boundMs = 30000, std::function<void()> childSetup = {}) {
    QProcess cli;
    if (childSetup) {
        cli.setChildProcessModifier(childSetup);
    }
    cli.start(program, arguments);
    CliRun run;
    if (!cli.waitForFinished(boundMs) || cli.exitStatus() != QProcess::NormalExit) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitCode();
    run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return run;
}
