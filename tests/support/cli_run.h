#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// zr_cli run as a user runs it: its exit code and what it printed. exitCode stays -1 when it
// did not end by itself within the bound (it is then killed).
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline CliRun RunCliProgram(const QString& program, const QStringList& arguments,
                            int boundMs = 30000) {
    QProcess cli;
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
