#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A command as it came from the broker: {"id": "...", "command": "C21", "issued": "<ISO 8601>"}.
// The id and the time let the gateway tell a command from a late or repeated copy of it.
struct CommandMessage {
    QString id;        // empty for a bare text
    QString text;      // the command as requested
    QDateTime issued;  // invalid for a bare text
    QString error;     // non-empty: the payload is refused for this
    bool plain = false;
};

inline constexpr int kCommandIdMax = 64;

// The payload read; a bare text (not a JSON object) only with `allowPlain`.
CommandMessage ReadCommandMessage(const QByteArray& payload, bool allowPlain);
