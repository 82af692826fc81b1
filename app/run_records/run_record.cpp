/*
 * One table ties each run end to its file key and its display text, and the lookups in both
 * directions go through it. An unknown key gives nullopt, while an unknown enum value falls back
 * to the first row.
 */
#include "run_record.h"

#include <array>
#include <utility>

namespace {

struct EndName {
    RunEnd end;
    const char* key;
    const char* text;
};

// NotFinished must stay in the first row, because NameOf returns that row when nothing matches.
constexpr std::array<EndName, 5> kEndNames{{
    {RunEnd::NotFinished, "not-finished", "did not finish"},
    {RunEnd::Completed, "completed", "completed"},
    {RunEnd::StoppedByUser, "stopped-by-user", "stopped by the user"},
    {RunEnd::StoppedByStation, "stopped-by-station", "stopped by the station"},
    {RunEnd::ConnectionLost, "connection-lost", "connection lost"},
}};

const EndName& NameOf(RunEnd end) {
    for (const EndName& n : kEndNames) {
        if (n.end == end) {
            return n;
        }
    }
    return kEndNames[0];
}

}  // namespace

QString RunEndText(RunEnd end) {
    return QString::fromLatin1(NameOf(end).text);
}

QString RunEndKey(RunEnd end) {
    return QString::fromLatin1(NameOf(end).key);
}

std::optional<RunEnd> RunEndFromKey(const QString& key) {
    for (const EndName& n : kEndNames) {
        if (key == QLatin1String(n.key)) {
            return n.end;
        }
    }
    return std::nullopt;
}

QString UnitLetter(int unit) {
    return unit == 1 ? QStringLiteral("F") : QStringLiteral("C");
}
