// The journald priority of the gateway's log lines.
#include <gtest/gtest.h>

#include <ostream>

#include "log_priority.h"

namespace {

// Gives sample log lines to LogPriority as plain text and compares the result with the expected
// number: 3 for an error, 4 for a warning, 6 for information. A separate test covers StderrLine,
// which puts either that priority or a given time in front of the text. The wording is the only
// input to the priority, so rewording a gateway message can change its number.
struct PriorityCase {
    const char* name;
    const char* line;
    int priority;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PriorityCase; without it a failure would print the struct's raw bytes.
void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.name;
}

class LogPriorityOf : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(LogPriorityOf, IsErrorWarningOrInformation) {
    EXPECT_EQ(LogPriority(QString::fromLatin1(GetParam().line)), GetParam().priority);
}

// Names end up in the test names, so they must be unique and hold no spaces or dashes. Close
// wordings differ on purpose: a broker that "refused the connection" is 3, one that "cannot be
// reached (Connection refused)" and is tried again is 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogPriorityOf,
    ::testing::Values(
        PriorityCase{"Fatal", "zr_gateway: gw.conf: line 3: port is given twice", 3},
        PriorityCase{"Tls", "broker mqtt:8883: TLS: the handshake failed", 3},
        PriorityCase{"BadPassword",
                     "broker 127.0.0.1:1883 refused the connection: Connection Refused: not "
                     "authorised.",
                     3},
        PriorityCase{"ResultsDropped",
                     "3 command result(s) dropped: more than 256 waited for the broker", 3},
        PriorityCase{"Unreachable",
                     "broker 127.0.0.1:1 cannot be reached (Connection refused); next try in "
                     "100 ms",
                     4},
        PriorityCase{"Lost",
                     "lost the broker 127.0.0.1:1883 (keep-alive time-out: no answer from the "
                     "broker within 30 s); reconnecting in 1000 ms",
                     4},
        PriorityCase{"ClientIdTwice", "another client uses client id gw on broker a:1883", 4},
        PriorityCase{"Silent", "line/2 does not answer: read fail: timeout", 4},
        PriorityCase{"CommandRefused", "command refused for line/2: C211: not in the allow list",
                     4},
        PriorityCase{"NotRun", "command for line/2 not run: C21: the gateway is stopping", 4},
        PriorityCase{"Connected", "connected to broker 127.0.0.1:1883 as gw", 6},
        PriorityCase{"Accepted", "command accepted for line/2: C21", 6},
        PriorityCase{"AnswersAgain", "line/2 answers again", 6}),
    [](const ::testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

TEST(StderrLine, CarriesThePriorityForTheJournalAndTheTimeOtherwise) {
    // In journal form the time "T" is left out.
    EXPECT_EQ(StderrLine(QStringLiteral("line/2 does not answer: x"), true, QStringLiteral("T")),
              QStringLiteral("<4>line/2 does not answer: x"));
    // Outside the journal the time and one space lead, with no priority.
    EXPECT_EQ(StderrLine(QStringLiteral("stopped"), false, QStringLiteral("T")),
              QStringLiteral("T stopped"));
}

}  // namespace
