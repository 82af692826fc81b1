/*
 * Feeds TlsFailureText log lines as libmosquitto and OpenSSL word them, and compares the text it
 * gives back for the log. The parameterised suite builds a new TlsFailureText for each line, so
 * its cases do not affect one another. The last test keeps one object over three calls, because
 * there the answer to a line depends on the line before it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "tls_failure.h"

namespace {

struct LineCase {
    // Becomes part of the test's name, so it must be unique in the suite and a valid test name:
    // letters and digits, no spaces.
    const char* name;
    const char* line;   // as libmosquitto logs it
    const char* cause;  // empty: nothing to log
};

// gtest finds this by argument-dependent lookup and shows the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsFailureLines : public ::testing::TestWithParam<LineCase> {};

// Without a connection handle there is no verification result to add.
TEST_P(TlsFailureLines, GiveTheirCause) {
    // The host given here is the one the name mismatch text must quote.
    TlsFailureText text(QStringLiteral("broker.local"));
    EXPECT_EQ(text.Describe(QString::fromLatin1(GetParam().line), nullptr).toStdString(),
              GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TlsFailureLines,
    ::testing::Values(
        LineCase{"NameMismatch", "Error: host name verification failed.",
                 "TLS: the broker's certificate is not issued for broker.local (name mismatch)"},
        LineCase{"VerifyFailed",
                 "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed",
                 "TLS: the broker's certificate cannot be verified"},
        LineCase{"Protocol", "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number",
                 "TLS: the handshake failed: wrong version number (is the port a TLS listener?)"},
        LineCase{"Alert", "OpenSSL Error[0]: error:0A000418:SSL routines::tlsv1 alert unknown ca",
                 "TLS: the handshake failed: tlsv1 alert unknown ca"},
        LineCase{"CaFile", "Error: Unable to load CA certificates. Check cafile \"ca.pem\".",
                 "TLS: Unable to load CA certificates. Check cafile \"ca.pem\"."},
        LineCase{"NotAboutTls", "Client gw has exceeded timeout, disconnecting.", ""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(TlsFailureText, TheVerificationFailureAfterANameMismatchSaysNoMore) {
    TlsFailureText text(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(
        text.Describe(QStringLiteral("Error: host name verification failed."), nullptr).isEmpty());
    const QString verify =
        QStringLiteral("OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed");
    // The mismatch silences one verification failure, and this call uses that up: the same line
    // given once more is reported.
    EXPECT_TRUE(text.Describe(verify, nullptr).isEmpty());
    // The next attempt's failure of another kind is reported again.
    EXPECT_FALSE(text.Describe(verify, nullptr).isEmpty());
}

}  // namespace
