/*
 * Turns a broker payload into a CommandMessage, or into a refusal with `error` set and whatever id
 * and text had been accepted or read by then, so that the caller can still report the result
 * against them. A payload that does not begin with a brace takes the bare path; any other must be
 * a JSON object whose id, command and issued time are checked in that order, the first failure
 * deciding the reason. Age and repeats are not judged here.
 */
#include "command_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

CommandMessage Refused(const QString& why, const QString& id = {}, const QString& text = {}) {
    CommandMessage m;
    m.id = id;
    m.text = text;
    m.error = why;
    return m;
}

// ISO 8601 with Z or an offset: a time without a zone means something else on every machine.
QDateTime IssuedTime(const QString& text) {
    // The zone has to end the text: 12:00:00Z, 12:00:00+02:00 and 12:00:00+0200 match, a plain
    // 12:00:00 does not, and Qt would read that one as local time.
    static const QRegularExpression kZone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    if (!text.contains(QLatin1Char('T')) || !kZone.match(text).hasMatch()) {
        return {};
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

}  // namespace

CommandMessage ReadCommandMessage(const QByteArray& payload, bool allowPlain) {
    const QByteArray trimmed = payload.trimmed();
    if (!trimmed.startsWith('{')) {
        if (!allowPlain) {
            return Refused(
                QStringLiteral("a bare command text is not taken: send {\"id\", \"command\", "
                               "\"issued\"} (or set allow_plain_commands = true)"),
                {}, QString::fromUtf8(payload));
        }
        CommandMessage m;
        // Trimming only served to find the brace; the text keeps its surrounding spaces, and
        // `issued` stays invalid.
        m.text = QString::fromUtf8(payload);
        m.plain = true;
        return m;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        return Refused(
            QStringLiteral("the payload is not a JSON object: %1").arg(parseError.errorString()));
    }
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue command = o.value(QLatin1String("command"));
    const QJsonValue issued = o.value(QLatin1String("issued"));
    // A value of another type counts as empty, so the number 7 as id is refused, not turned into
    // "7".
    const QString idText = id.isString() ? id.toString() : QString();
    const QString commandText = command.isString() ? command.toString() : QString();
    if (!id.isString() || idText.isEmpty() || idText.size() > kCommandIdMax) {
        return Refused(
            QStringLiteral("\"id\" must be a text of 1 to %1 characters").arg(kCommandIdMax), {},
            commandText);
    }
    if (!command.isString() || commandText.isEmpty()) {
        return Refused(QStringLiteral("\"command\" must be the command text"), idText);
    }
    const QDateTime when = issued.isString() ? IssuedTime(issued.toString()) : QDateTime();
    if (!when.isValid()) {
        return Refused(QStringLiteral("\"issued\" must be an ISO 8601 time with Z or an offset, "
                                      "e.g. 2027-01-01T12:00:00Z"),
                       idText, commandText);
    }
    CommandMessage m;
    m.id = idText;
    m.text = commandText;
    m.issued = when.toUTC();
    return m;
}
