/*
 * Turns the text of an edit field into an int that range checks can use, with an int limit
 * standing in for whatever cannot be used as typed.
 */
#include "field_value.h"

#include <algorithm>
#include <limits>

#include "command_text.h"

int FieldValue(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that INT_MIN fits.
    constexpr long long kMin = std::numeric_limits<int>::min();
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 - (text[i].unicode() - u'0');
        // Clamping at each digit keeps the next multiplication by ten within long long, however
        // many digits follow.
        if (value < kMin) {
            value = kMin;
        }
    }
    if (negative) {
        return static_cast<int>(value);
    }
    // The positive side is one shorter: "2147483648" has accumulated to -2147483648, whose
    // negation does not fit an int, so it reads 2147483647.
    return value < -std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(-value);
}

bool IsPrintableAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return IsCommandCharacter(c.unicode()); });
}

int TypedValue(const QString& text) {
    return IsPrintableAscii(text) ? FieldValue(text) : std::numeric_limits<int>::min();
}
