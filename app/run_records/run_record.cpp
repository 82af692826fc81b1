/*
 * Ties each way a run can end to a stored key and to readable words through one table, and reads
 * the key back. The two directions treat the unknown differently: an enum value without a row
 * falls back to the first row, while an unknown key gives nullopt and leaves the decision to the
 * caller.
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

// NotFinished stays first, because NameOf falls back to that row. Changing a key makes summaries
// already written with it unknown to RunEndFromKey.
constexpr std::array<EndName, 7> kEndNames{{
    {RunEnd::NotFinished, "not-finished", "did not finish"},
    {RunEnd::Completed, "completed", "completed"},
    {RunEnd::StoppedByUser, "stopped-by-user", "stopped by the user"},
    {RunEnd::StoppedByStation, "stopped-by-station", "stopped by the station"},
    {RunEnd::ConnectionLost, "connection-lost", "connection lost"},
    {RunEnd::StoppedByProgram, "stopped-by-zr_cli", "stopped by zr_cli"},
    {RunEnd::StoppedByPageSwitch, "stopped-by-console", "stopped by the console (page switch)"},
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

QString RunEndWords(const RunRecord& record) {
    const QString text = RunEndText(record.end);
    return record.endCause.isEmpty() ? text : text + QStringLiteral(": ") + record.endCause;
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

// A unit other than 1 reads as Celsius.
QString UnitLetter(int unit) {
    return unit == 1 ? QStringLiteral("F") : QStringLiteral("C");
}
