/*
 * Drives the three submit operations of ConsoleCore and checks their result codes, the payloads
 * that reach the scripted transport and the notices shown to the user. Two parameterized suites
 * cross the operations with text lengths and with transport kinds, and a table of routing cases
 * fixes which addresses a text goes to. The tests set addresses and connection state first,
 * submit, and then call Flush() or wait for replies before they look at what was sent. A refusal
 * is therefore proved twice, by its result and by an empty list of payloads.
 */
#include <QString>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "console_fixture.h"

// Names the interface in test output.
static void PrintTo(TransportKind kind, std::ostream* os) {
    *os << static_cast<int>(kind);
}

namespace {

using Submit = int (ConsoleCore::*)(const QString&, int);

// Pairs a pointer to a submit operation with its name, so that one test body can call any of the
// three. The name also becomes part of the generated test name, where googletest takes only
// letters, digits and underscores.
struct SubmitOp {
    const char* name;
    Submit submit;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SubmitOp& c, std::ostream* os) {
    *os << c.name;
}

const SubmitOp kSubmitOps[] = {
    {"SubmitCommand", &ConsoleCore::SubmitCommand},
    {"SubmitRangeCommand", &ConsoleCore::SubmitRangeCommand},
    {"SubmitFileCommand", &ConsoleCore::SubmitFileCommand},
};

// Texts without "C2", "C3" or "C5", so that every operation sends them once to address 0.
QString CommandOfLength(int length) {
    // The length must be at least 2, because the prefix takes two characters: 193 gives "C1" and
    // 191 times 'A', while 2 gives the bare "C1".
    return QStringLiteral("C1") + QString(length - 2, QLatin1Char('A'));
}

// The length counts characters without the address byte. The expected result is 0 for a text that
// is taken and -1 for one that is refused.
struct LengthCase {
    int length;
    int expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.length << " characters";
}

class SubmitLength : public ConsoleTest,
                     public ::testing::WithParamInterface<std::tuple<SubmitOp, LengthCase>> {};

TEST_P(SubmitLength, AcceptsThreeTo193CharactersBehindTheAddress) {
    const auto [op, lengthCase] = GetParam();
    const QString text = CommandOfLength(lengthCase.length);

    // The call binds tighter than .*, so the member pointer expression needs parentheses of its
    // own.
    EXPECT_EQ(((*core_).*op.submit)(text, 1), lengthCase.expected);
    Flush();

    const auto sent = SentBeforeFlush();
    // A refused text must leave nothing on the line. The return also keeps the checks below from
    // reading sent[0] of an empty list.
    if (lengthCase.expected != 0) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    // The address takes one byte in front of the text, so 193 characters go out as 194 bytes.
    ASSERT_EQ(sent[0].size(), static_cast<size_t>(lengthCase.length) + 1);
    // The temporary from toLatin1() lives until the end of the full expression, so the pointer
    // stays valid during the call to Payload().
    EXPECT_EQ(sent[0], Payload(0, text.toLatin1().constData()));
}

// The lengths sit on both sides of each limit, 2 and 3 below, 193 and 194 above. With three
// operations this makes twelve tests.
INSTANTIATE_TEST_SUITE_P(AllSubmits, SubmitLength,
                         ::testing::Combine(::testing::ValuesIn(kSubmitOps),
                                            ::testing::Values(LengthCase{2, -1}, LengthCase{3, 0},
                                                              LengthCase{193, 0},
                                                              LengthCase{194, -1})),
                         [](const auto& info) {
                             // The operation and the length together keep the names unique, as in
                             // "SubmitCommand_193".
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param).length);
                         });

TEST_F(ConsoleTest, TrimsBlanksAndPutsTheStationAddressFirst) {
    core_->SetStationAddress(7);
    EXPECT_EQ(core_->SubmitCommand(QStringLiteral("  C1F  "), 5), 0);
    {
        // The request is read under its lock, and the block ends before the event loop runs.
        // Holding the lock while waiting for the reply could stop whoever else needs it.
        std::lock_guard lock(core_->request().requestLock);
        // Trimming leaves the three characters "C1F", and the address byte makes four.
        EXPECT_EQ(core_->request().requestLength, 4);
        EXPECT_EQ(core_->request().timeoutSeconds, 5);
    }
    // The reply proves that the exchange is over, so Sent() below is read only after the payload
    // went out.
    ASSERT_TRUE(RunEventsUntil([&] { return !station_.replies.empty(); }));
    EXPECT_EQ(serial_.Sent(), std::vector<std::vector<uint8_t>>{Payload(7, "C1F")});
    // Trimming happens before the length check: two characters inside blanks are refused.
    EXPECT_EQ(core_->SubmitCommand(QStringLiteral("   C1   "), 1), -1);
}

TEST_F(ConsoleTest, RefusesCharactersThatWouldGoOutAsOtherBytes) {
    // U+0139 has the low byte '9'; a tab or a DEL is no command character either.
    for (const QString& text : {QStringLiteral("C71\u0139\u0139\u0139"), QStringLiteral("C1\tF"),
                                QStringLiteral("C1F\x7f1"), QStringLiteral("C5\u00e41")}) {
        // The texts have four or six characters, well inside the length limits, so it is their
        // content that gets them refused.
        EXPECT_EQ(core_->SubmitCommand(text, 1), -1) << text.toStdString();
        EXPECT_EQ(core_->SubmitFileCommand(text, 1), -1) << text.toStdString();
    }
    Flush();
    // An empty list after the flush shows that no refused text was sent in part or with replaced
    // characters.
    EXPECT_TRUE(SentBeforeFlush().empty());
}

// Crosses the operations with two transport kinds while the connection is closed, which gives six
// combinations.
class SubmitClosed : public ConsoleTest,
                     public ::testing::WithParamInterface<std::tuple<SubmitOp, TransportKind>> {};

// Only SubmitCommand on "ethernet_udp" goes on without an open connection.
TEST_P(SubmitClosed, RefusesWithNoticeUnlessSingleOnEthernetUdp) {
    const auto [op, kind] = GetParam();
    // Comparing the member pointer picks out the one combination of the six that may go on:
    // SubmitCommand on EthernetUdp. The other two operations are refused on that transport as
    // well.
    const bool goesOn =
        op.submit == &ConsoleCore::SubmitCommand && kind == TransportKind::EthernetUdp;
    core_->SetOpen(false);
    core_->SetTransportKind(kind);

    const int result = ((*core_).*op.submit)(QStringLiteral("C1F"), 1);

    if (goesOn) {
        EXPECT_EQ(result, 0);
        // The combination that goes on is checked by its result alone, since the notice and the
        // empty line below belong to the refusals.
        return;
    }
    // A closed connection gives -2, apart from the -1 of a refused text, so a caller can tell the
    // two.
    EXPECT_EQ(result, -2);
    EXPECT_TRUE(core_->messageTimer().isActive());
    EXPECT_EQ(core_->messageTimer().interval(), 3000);
    // The timer is already active when the call returns, but the text is read only after the
    // queued events have run.
    RunQueuedEvents();
    EXPECT_EQ(core_->messageLine(), QStringLiteral("communication port is close!"));
    Flush();
    EXPECT_TRUE(SentBeforeFlush().empty());
}

INSTANTIATE_TEST_SUITE_P(AllSubmits, SubmitClosed,
                         ::testing::Combine(::testing::ValuesIn(kSubmitOps),
                                            ::testing::Values(TransportKind::Rs232,
                                                              TransportKind::EthernetUdp)),
                         [](const auto& info) {
                             // The kind goes into the name as its number, which keeps the two
                             // tests of one operation apart.
                             return std::string(std::get<0>(info.param).name) + "_kind" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// A 'C' directly followed by 2, 3 or 5 counts wherever it stands: "CC2" matches from its second
// character and "XXC5" from its third. "c21" fails on the case of its letter, and in "C4C" no
// digit follows the last 'C'.
TEST(MultiStationCommand, IsAPlainCaseSensitiveSubstringSearch) {
    const struct {
        const char* text;
        bool multi;
    } cases[] = {
        {"C21", true},  {"C33", true},  {"C51350", true}, {"CC2", true},  {"CC3", true},
        {"C10", false}, {"C1F", false}, {"c21", false},   {"C4C", false}, {"XXC5", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConsoleCore::IsMultiStationCommand(QString::fromLatin1(c.text)), c.multi)
            << c.text;
    }
}

// One submission, the address pair it starts from and what must then have been sent and handed on.
struct RoutingCase {
    const char* name;
    Submit submit;
    const char* text;
    uint8_t stationAddress;
    // With 0 here SubmitCommand stays with the station address. SubmitRangeCommand then sends to
    // address 0 if it starts there, and nowhere if it starts at 3.
    uint8_t endAddress;
    std::vector<int> addresses;  // byte 0 of each payload sent, in order
    bool replyToStation;         // single exchanges hand their reply on; ranges do not
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RoutingCase& c, std::ostream* os) {
    *os << c.name;
}

class SubmitRouting : public ConsoleTest, public ::testing::WithParamInterface<RoutingCase> {};

// Sets both addresses before submitting, then takes each payload apart: byte 0 goes into the list
// of addresses, the rest must be the unchanged text.
TEST_P(SubmitRouting, ReachesTheAddressesOfTheRequestKind) {
    const RoutingCase& c = GetParam();
    core_->SetStationAddress(c.stationAddress);
    core_->SetEndAddress(c.endAddress);

    EXPECT_EQ(((*core_).*c.submit)(QString::fromLatin1(c.text), 1), 0);
    Flush();

    std::vector<int> addresses;
    for (const auto& payload : SentBeforeFlush()) {
        addresses.push_back(payload[0]);
        EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 1, payload.end()),
                  std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)))
            << "same command at every address";
    }
    // Comparing the whole list checks the number of payloads and their order along with the
    // addresses.
    EXPECT_EQ(addresses, c.addresses);
    EXPECT_EQ(CallCount("CommandReply"), c.replyToStation ? 1 : 0);
    EXPECT_EQ(closeCalls_, 0);
}

// The same pair from 2 to 5 sends "C21" to four addresses but "C10" to address 2 alone, because
// only the first is a multi-station command. The range from 253 to 255 covers the top of uint8_t,
// where a loop counter of that type would wrap to 0 and never pass the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubmitRouting,
    ::testing::Values(
        RoutingCase{"MultiWithoutRangeGoesToStationAlone",
                    &ConsoleCore::SubmitCommand,
                    "C21",
                    2,
                    0,
                    {2},
                    true},
        RoutingCase{"MultiWithRangeGoesToEveryAddress",
                    &ConsoleCore::SubmitCommand,
                    "C21",
                    2,
                    5,
                    {2, 3, 4, 5},
                    false},
        RoutingCase{
            "SubstringCC3CountsAsMulti", &ConsoleCore::SubmitCommand, "CC3", 4, 5, {4, 5}, false},
        RoutingCase{
            "OtherCommandIgnoresRange", &ConsoleCore::SubmitCommand, "C10", 2, 5, {2}, true},
        RoutingCase{
            "RangeFromZeroToNull", &ConsoleCore::SubmitRangeCommand, "C23", 0, 0, {0}, false},
        RoutingCase{"RangeFromThreeToNullSendsNothing",
                    &ConsoleCore::SubmitRangeCommand,
                    "C23",
                    3,
                    0,
                    {},
                    false},
        RoutingCase{"RangeToTheEnd",
                    &ConsoleCore::SubmitRangeCommand,
                    "C33",
                    253,
                    255,
                    {253, 254, 255},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, RangeFromThreeToNullReportsNothing) {
    core_->SetStationAddress(3);
    // An empty range still counts as a success with result 0. It shows no message and makes no
    // call to the station.
    EXPECT_EQ(core_->SubmitRangeCommand(QStringLiteral("C23"), 1), 0);
    Flush();
    EXPECT_TRUE(core_->messageText().isEmpty());
    EXPECT_TRUE(core_->messageLine().isEmpty());
    EXPECT_TRUE(station_.calls.empty());
}

TEST_F(ConsoleTest, QuickSubmissionsEachKeepTheirOwnBytesAndOrder) {
    const char* texts[] = {"C1A", "C51350", "C1F"};
    // The three submissions follow each other without running events in between. The address is
    // changed before each one, so a submission that read its address or text late would go out
    // with the values of a later one.
    for (int i = 0; i < 3; ++i) {
        core_->SetStationAddress(static_cast<uint8_t>(i + 1));
        ASSERT_EQ(core_->SubmitCommand(QString::fromLatin1(texts[i]), 1), 0);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return station_.replies.size() == 3; }));

    const std::vector<std::vector<uint8_t>> expected{Payload(1, "C1A"), Payload(2, "C51350"),
                                                     Payload(3, "C1F")};
    EXPECT_EQ(serial_.Sent(), expected);
    // One list serves both checks, as the replies here carry the same bytes as the requests.
    EXPECT_EQ(station_.replies, expected) << "each reply goes on in submission order";
}

TEST_F(ConsoleTest, MultiStationCommandOnEthernetUdpIsBroadcastAtOnce) {
    std::vector<uint8_t> broadcast;
    // The callback notes the bytes and returns 42, a value that the test looks for as the result
    // of SubmitCommand.
    core_->SetSendBroadcast([&](const uint8_t* bytes, int n) {
        broadcast.assign(bytes, bytes + n);
        return 42;
    });
    core_->SetOpen(false);
    core_->SetTransportKind(TransportKind::EthernetUdp);
    // The addresses 9 and 12 are set so that the check below can show that a broadcast ignores
    // them: the payload goes to address 0. The connection is closed as well, which must not hold
    // the broadcast back.
    core_->SetStationAddress(9);
    core_->SetEndAddress(12);

    EXPECT_EQ(core_->SubmitCommand(QStringLiteral(" C21 "), 1), 42);
    EXPECT_EQ(broadcast, Payload(0, "C21"));

    Flush();
    EXPECT_TRUE(SentBeforeFlush().empty()) << "a broadcast does not go through the worker";
    EXPECT_TRUE(station_.calls.empty());
}

TEST_F(ConsoleTest, BroadcastWithoutEndpointFails) {
    // No broadcast callback is set in this test, so the multi-station command has no way out and
    // fails with a result of its own.
    core_->SetTransportKind(TransportKind::EthernetUdp);
    // Not -1: that is the result of a broadcast that went out.
    EXPECT_EQ(core_->SubmitCommand(QStringLiteral("C31"), 1), link_result::kTransportFail2);
}

// Builds the core without the fixture, so that a submission can be made before Start() and again
// after Stop().
TEST(ConsoleWithoutWorker, PostingFailsWithNotice) {
    ScriptedTransport serial;
    ConsoleCore core(ConsoleCore::Transports{&serial, nullptr, nullptr, nullptr});
    core.SetOpen(true);

    // The result is 0 although nothing could be posted. The failure shows only as a notice, after
    // the queued events have run.
    EXPECT_EQ(core.SubmitCommand(QStringLiteral("C10"), 1), 0);
    RunQueuedEvents();
    EXPECT_EQ(core.messageLine(), QStringLiteral("post thread message fial"));
    EXPECT_EQ(core.messageTimer().interval(), 3000);

    // After a stop there is no worker either.
    ASSERT_TRUE(core.Start());
    ASSERT_TRUE(core.Stop());
    EXPECT_FALSE(core.IsWorkerRunning());
    // The line is cleared first, or the notice of the first submission would still satisfy the
    // check at the end.
    core.SetMessageLine(QString());
    EXPECT_EQ(core.SubmitFileCommand(QStringLiteral("C10"), 1), 0);
    RunQueuedEvents();
    EXPECT_EQ(core.messageLine(), QStringLiteral("post thread message fial"));
    EXPECT_TRUE(serial.Sent().empty());
}

}  // namespace
