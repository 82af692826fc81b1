/*
 * Checks that EscapeForLog turns text and raw bytes into one line of printable ASCII, with a table
 * of cases for strings and a separate test for bytes and the length limit.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "log_text.h"

namespace {

// The expected text holds real backslashes: "\\n" in the source is a backslash and an n.
struct EscapeCase {
    const char* name;
    QString in;
    const char* out;
};

// GoogleTest finds this by the argument's type and prints a case by its name.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapeForLogTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForLogTest, KeepsOneLineOfPrintableAscii) {
    EXPECT_EQ(EscapeForLog(GetParam().in).toStdString(), GetParam().out);
}

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeForLogTest,
    ::testing::Values(EscapeCase{"PlainCommand", QStringLiteral("C51350"), "C51350"},
                      EscapeCase{"ForgedLine", QStringLiteral("C211\n2026 command accepted"),
                                 "C211\\n2026 command accepted"},
                      EscapeCase{"CarriageReturnAndTab", QStringLiteral("a\rb\tc"), "a\\rb\\tc"},
                      EscapeCase{"TerminalEscape", QStringLiteral("\x1b[2K"), "\\x1b[2K"},
                      EscapeCase{"Delete", QStringLiteral("a\x7f"), "a\\x7f"},
                      EscapeCase{"BackslashIsDoubled", QStringLiteral("a\\nb"), "a\\\\nb"},
                      EscapeCase{"LineSeparator", QStringLiteral("li\u2028ne"), "li\\u2028ne"},
                      EscapeCase{"BeyondTheBasicPlane", QString::fromUcs4(U"\U0001F525", 1),
                                 "\\u01f525"},
                      EscapeCase{"Empty", QString(), ""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST(EscapeForLogBytes, EscapesEveryByteOutsidePrintableAsciiAndCutsLongText) {
    EXPECT_EQ(EscapeForLog(QByteArray("C5\xc3\xa9\n", 5)).toStdString(), "C5\\xc3\\xa9\\n");
    // The limit counts the characters kept, and the three dots come on top: 10 gives 13
    // characters.
    EXPECT_EQ(EscapeForLog(QByteArray(200, 'x'), 10).toStdString(), "xxxxxxxxxx...");
    EXPECT_EQ(EscapeForLog(QString(200, QLatin1Char('y')), 3).toStdString(), "yyy...");
}

}  // namespace
