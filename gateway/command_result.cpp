/*
 * Writes a command's result as one compact JSON object in which the key of the text tells the
 * outcome too: "result" when accepted, "reason" when refused.
 */
#include "command_result.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray CommandResultJson(const CommandResult& result) {
    QJsonObject o;
    // Without an id the key is left out, not sent empty.
    if (!result.id.isEmpty()) {
        o[QStringLiteral("id")] = result.id;
    }
    o[QStringLiteral("requested")] = result.requested;
    o[QStringLiteral("command")] = result.command;
    o[QStringLiteral("accepted")] = result.accepted;
    o[result.accepted ? QStringLiteral("result") : QStringLiteral("reason")] = result.text;
    o[QStringLiteral("time")] = result.time.toUTC().toString(Qt::ISODateWithMs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
