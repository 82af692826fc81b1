/*
 * Sorts the typed words into a list that shows and a list that hides, and tests commands against
 * both by prefix. The record overload rebuilds the command text from the request bytes and passes
 * it to the text overload.
 */
#include "traffic_command_filter.h"

#include <QRegularExpression>

#include <algorithm>

TrafficCommandFilter::TrafficCommandFilter(const QString& typed) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString& word : typed.split(separators, Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('-'))) {
            // A lone '-' is dropped: an empty word begins every command and would hide them all.
            if (word.size() > 1) {
                hidden_ << word.mid(1);
            }
        } else {
            shown_ << word;
        }
    }
}

bool TrafficCommandFilter::Passes(const QString& command) const {
    const auto begins = [&command](const QString& word) {
        return command.startsWith(word, Qt::CaseInsensitive);
    };
    // Hiding wins over showing: with "C1 -C10", C11 passes and C10 does not.
    if (std::any_of(hidden_.begin(), hidden_.end(), begins)) {
        return false;
    }
    return shown_.isEmpty() || std::any_of(shown_.begin(), shown_.end(), begins);
}

bool TrafficCommandFilter::Passes(const ExchangeRecord& record) const {
    if (empty()) {
        return true;
    }
    // The request's text after its address byte, as the panel's command column shows it.
    const int kept = std::min<int>(record.requestLength, ExchangeRecord::kBytesKept);
    QString command;
    for (int i = 1; i < kept; ++i) {
        command += QChar(record.request[static_cast<size_t>(i)]);
    }
    return Passes(command);
}
