/*
 * Rewrites text or raw bytes as printable ASCII for the log. Both overloads pass their input unit
 * by unit through AppendEscaped and let Finish mark a cut.
 */
#include "log_text.h"

#include <QList>

#include <algorithm>

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool Printable(char32_t c) {
    return c >= 0x20 && c < 0x7f;
}

// The backslash is escaped too, so a literal \n in the input cannot be mistaken for a line break.
void AppendEscaped(QString& out, char32_t c) {
    switch (c) {
        case U'\\':
            out += QStringLiteral("\\\\");
            return;
        case U'\n':
            out += QStringLiteral("\\n");
            return;
        case U'\r':
            out += QStringLiteral("\\r");
            return;
        case U'\t':
            out += QStringLiteral("\\t");
            return;
        default:
            break;
    }
    if (Printable(c)) {
        out += QChar(static_cast<char16_t>(c));
    } else if (c < 0x100) {
        // Two digits up to 0xff: ESC becomes \x1b.
        out += QStringLiteral("\\x");
        out += QLatin1Char(kHex[(c >> 4) & 0xf]);
        out += QLatin1Char(kHex[c & 0xf]);
    } else {
        out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), c > 0xffff ? 6 : 4, 16,
                                           QLatin1Char('0'));
    }
}

QString Finish(QString out, bool cut) {
    if (cut) {
        out += QStringLiteral("...");
    }
    return out;
}

}  // namespace

QString EscapeForLog(const QString& text, int maxLength) {
    QString out;
    int count = 0;
    bool cut = false;
    for (const char32_t c : text.toUcs4()) {
        // Counts code points of the input, not characters written. Text of exactly maxLength is
        // not marked as cut.
        if (count++ == maxLength) {
            cut = true;
            break;
        }
        AppendEscaped(out, c);
    }
    return Finish(out, cut);
}

QString EscapeForLog(const QByteArray& bytes, int maxLength) {
    QString out;
    const qsizetype n = std::min<qsizetype>(bytes.size(), maxLength);
    for (qsizetype i = 0; i < n; ++i) {
        // Without the unsigned cast, a byte such as 0xe9 could turn negative and come out as a
        // huge code point.
        AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
    }
    return Finish(out, bytes.size() > maxLength);
}
