// The command payload and the guard against late and repeated copies, as functions.
#include <gtest/gtest.h>

#include <ostream>

#include "command_message.h"
#include "command_replay_guard.h"

namespace {

// One row drives one run of the parameterised test below. The payload and allowPlain go into
// ReadCommandMessage, and error and text are compared with what it returns.
struct PayloadCase {
    const char* name;
    const char* payload;
    bool allowPlain;
    const char* error;  // empty: taken
    const char* text;   // the command as requested, also in a refusal where known
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PayloadCase. Without it a failure would show the raw bytes of the row instead of its name.
void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(CommandPayload, IsTakenOrRefusedWithItsReason) {
    const PayloadCase& c = GetParam();
    const CommandMessage m = ReadCommandMessage(QByteArray(c.payload), c.allowPlain);
    // Only a fragment of the reason is matched, so the wording around it may change. The emptiness
    // check that follows is what tells an accepted payload from a refused one.
    EXPECT_TRUE(m.error.contains(QString::fromLatin1(c.error))) << m.error.toStdString();
    EXPECT_EQ(m.error.isEmpty(), QByteArray(c.error).isEmpty()) << m.error.toStdString();
    EXPECT_EQ(m.text.toStdString(), c.text);
    // Bare text carries no issue time, so the time is checked only for an accepted JSON command.
    if (m.error.isEmpty() && !m.plain) {
        EXPECT_TRUE(m.issued.isValid());
        // An offset has to be converted and not just kept: 13:00:00.250+01:00 in the WithOffset
        // row must come back with a UTC time spec.
        EXPECT_EQ(m.issued.timeSpec(), Qt::UTC);
    }
}

// The id in IdTooLong has 65 characters, one more than the limit. An array is valid JSON but not
// an object, so it falls under the rule for bare text and comes back whole as the text. The last
// argument turns each row's name into part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Payloads, CommandPayload,
    ::testing::Values(
        PayloadCase{"Json", R"({"id":"a1","command":"C21","issued":"2027-01-01T12:00:00Z"})", false,
                    "", "C21"},
        PayloadCase{"WithOffset",
                    R"({"id":"a1","command":"C51350","issued":"2027-01-01T13:00:00.250+01:00"})",
                    false, "", "C51350"},
        PayloadCase{"BareTextRefused", "C21", false, "allow_plain_commands", "C21"},
        PayloadCase{"BareTextAllowed", "C21", true, "", "C21"},
        PayloadCase{"NoZone", R"({"id":"a1","command":"C21","issued":"2027-01-01T12:00:00"})",
                    false, "\"issued\" must be an ISO 8601 time with Z or an offset", "C21"},
        PayloadCase{"NotATime", R"({"id":"a1","command":"C21","issued":"yesterday"})", false,
                    "\"issued\"", "C21"},
        PayloadCase{"NoIssued", R"({"id":"a1","command":"C21"})", false, "\"issued\"", "C21"},
        PayloadCase{"NoId", R"({"command":"C21","issued":"2027-01-01T12:00:00Z"})", false,
                    "\"id\" must be a text of 1 to 64 characters", "C21"},
        PayloadCase{"IdANumber", R"({"id":7,"command":"C21","issued":"2027-01-01T12:00:00Z"})",
                    false, "\"id\"", "C21"},
        PayloadCase{"IdTooLong",
                    R"({"id":"12345678901234567890123456789012345678901234567890123456789012345",)"
                    R"("command":"C21","issued":"2027-01-01T12:00:00Z"})",
                    false, "\"id\"", "C21"},
        PayloadCase{"NoCommand", R"({"id":"a1","issued":"2027-01-01T12:00:00Z"})", false,
                    "\"command\" must be the command text", ""},
        PayloadCase{"BrokenJson", R"({"id":"a1","command":)", false, "not a JSON object", ""},
        PayloadCase{"JsonArrayIsABareText", R"(["C21"])", false, "allow_plain_commands",
                    R"(["C21"])"}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return info.param.name; });

// The guard is handed the current time as an argument, so the tests move an hour ahead by adding
// seconds to this fixed moment and never sleep.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2027-01-01T12:00:00Z"), Qt::ISODate);
constexpr std::chrono::seconds kWindow{10};

TEST(CommandReplayGuard, TakesACommandOnceWithinTheWindowAndNeverItsIdAgainForAnHour) {
    CommandReplayGuard guard;
    // Nine seconds old is inside the ten second window, and an empty string means admitted.
    EXPECT_EQ(guard.Admit(QStringLiteral("a"), kNow.addSecs(-9), kNow, kWindow), QString());
    // This copy has a fresh issue time, so only the known id can be the reason for refusing it.
    EXPECT_TRUE(guard.Admit(QStringLiteral("a"), kNow, kNow.addSecs(1), kWindow)
                    .contains(QStringLiteral("seen within the last hour")));
    // 3500 s is still short of the 3600 s of an hour. The refused copy must not renew the memory
    // of the id either, because the admission at 3700 s comes only 200 s after it.
    EXPECT_TRUE(guard.Admit(QStringLiteral("a"), kNow.addSecs(3500), kNow.addSecs(3500), kWindow)
                    .contains(QStringLiteral("seen within the last hour")));
    // Forgotten after an hour: by then any copy of it is far older than the window.
    EXPECT_EQ(guard.Admit(QStringLiteral("a"), kNow.addSecs(3700), kNow.addSecs(3700), kWindow),
              QString());
}

TEST(CommandReplayGuard, RefusesWhatIsOlderThanTheWindowOrAheadOfTheClock) {
    CommandReplayGuard guard;
    // Each step here uses an id of its own, so a refusal cannot come from an id left by an earlier
    // step.
    const QString stale = guard.Admit(QStringLiteral("b"), kNow.addSecs(-11), kNow, kWindow);
    EXPECT_TRUE(stale.contains(QStringLiteral("issued 11.0 s ago, older than the 10 s window")))
        << stale.toStdString();
    // The refusal must also mention clocks, since a wrong clock makes a new command look old.
    EXPECT_TRUE(stale.contains(QStringLiteral("clocks"))) << stale.toStdString();
    const QString ahead = guard.Admit(QStringLiteral("c"), kNow.addSecs(5), kNow, kWindow);
    EXPECT_TRUE(ahead.contains(QStringLiteral("in the future"))) << ahead.toStdString();
    // Half a second ahead is the clocks' skew, not the future.
    EXPECT_EQ(guard.Admit(QStringLiteral("d"), kNow.addMSecs(500), kNow, kWindow), QString());
    // A retained copy's id is known: the same command coming live later does not run.
    guard.Remember(QStringLiteral("e"), kNow);
    // The issue time equals the current time, so neither age nor future can explain the refusal.
    // That leaves the remembered id.
    EXPECT_FALSE(guard.Admit(QStringLiteral("e"), kNow, kNow, kWindow).isEmpty());
}

}  // namespace
