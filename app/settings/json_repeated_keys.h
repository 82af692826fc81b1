#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A key given twice in one JSON object, which QJsonDocument would take silently (the last one
// winning).
struct RepeatedKey {
    QString key;    // as decoded
    QString place;  // "the top level", "values[2]", "profiles[0].points[3]"
    int line = 0;   // 1-based line of the second one
};

// Scans UTF-8 JSON text for the first key repeated within an object, at any depth. Text that is
// not JSON may give nothing or a key found before the damage; the parser says what is wrong.
std::optional<RepeatedKey> FindRepeatedKey(const QByteArray& json);
