#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The result of one command on COMMAND_TOPIC/BUS/ADDRESS/result. `command` is the text sent
// (after clamping), or the text requested when nothing was sent; `requested` is always the text
// as it came, and `id` the command's own (empty for a bare text).
struct CommandResult {
    QString id;
    QString requested;
    QString command;
    bool accepted = false;
    QString text;  // the result when accepted, otherwise the reason
    QDateTime time;
};

QByteArray CommandResultJson(const CommandResult& result);

// The final result of a command that was accepted into a queue and never sent.
inline QString NotRunText(bool reloading) {
    return reloading ? QStringLiteral("not run: the gateway is reloading")
                     : QStringLiteral("not run: the gateway is stopping");
}
