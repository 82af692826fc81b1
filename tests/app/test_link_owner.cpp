/*
 * Checks that the console's link can be lent to one owner, who then receives the results of his
 * own exchanges while other submissions are turned away. The tests submit, let events run, and
 * then compare what the owner, the station and the transport have recorded.
 */
#include <string>
#include <vector>

#include "console_fixture.h"
#include "link_owner.h"

namespace {

struct OwnedResult {
    LinkResult result;
    std::vector<uint8_t> payload;
};

class RecordingOwner final : public ILinkOwner {
  public:
    void OnOwnedResult(LinkResult result, const uint8_t* payload, int length) override {
        results.push_back({result, std::vector<uint8_t>(payload, payload + length)});
    }
    std::vector<OwnedResult> results;
};

// Drops byte 0, the address. The payload must hold at least that byte, or begin() + 1 would lie
// past the end.
std::string Text(const std::vector<uint8_t>& payload) {
    return std::string(payload.begin() + 1, payload.end());
}

// Replies 'P' with the command echoed, except for "C1X", which gets no reply.
ScriptedTransport::Script Echo() {
    return [](const std::vector<uint8_t>& request) {
        if (Text(request) == "C1X") {
            return ScriptedAnswer{-1, {}};
        }
        // C1A sent to address 9 comes back as 9, 'P', 'C', '1', 'A'.
        std::vector<uint8_t> reply{request[0], 'P'};
        reply.insert(reply.end(), request.begin() + 1, request.end());
        return ScriptedAnswer{0, reply};
    };
}

TEST_F(ConsoleTest, ALentLinkCarriesOnlyTheOwnersExchangesAndRoutesTheirResults) {
    SetScript(Echo());
    core_->SetStationAddress(3);
    ASSERT_EQ(core_->SubmitCommand(QStringLiteral("C1F"), 1), 0);  // a page's, queued before
    RecordingOwner owner;
    core_->SetLinkOwner(&owner);
    EXPECT_EQ(core_->SubmitCommand(QStringLiteral("C10"), 1), ConsoleCore::kLinkLent);
    EXPECT_EQ(core_->SubmitRangeCommand(QStringLiteral("C21"), 1), ConsoleCore::kLinkLent);
    EXPECT_EQ(core_->SubmitFileCommand(QStringLiteral("C10"), 1), ConsoleCore::kLinkLent);
    ASSERT_EQ(core_->SubmitOwned(9, QStringLiteral("C1A"), 1), 0);
    ASSERT_EQ(core_->SubmitOwned(10, QStringLiteral("C1X"), 1), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return owner.results.size() == 2; }));

    EXPECT_EQ(station_.calls, std::vector<std::string>{"CommandReply"});
    // Text removes the address and substr the 'P', which leaves the command.
    EXPECT_EQ(Text(station_.replies.at(0)).substr(1), "C1F");
    EXPECT_GE(owner.results[0].result, 0);
    EXPECT_EQ(owner.results[0].payload, (std::vector<uint8_t>{9, 'P', 'C', '1', 'A'}));
    EXPECT_EQ(owner.results[1].result, -1);
    // A station of the run that does not answer neither closes the connection nor fills the line.
    EXPECT_EQ(closeCalls_, 0);
    RunQueuedEvents();
    EXPECT_TRUE(core_->messageLine().isEmpty());
    // The three refused submissions left nothing behind. The page's command went to the station
    // address 3, the owner's two to the addresses given with them.
    const auto sent = serial_.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], 3);
    EXPECT_EQ(sent[1][0], 9);
    EXPECT_EQ(sent[2][0], 10);

    core_->SetLinkOwner(nullptr);
    // Without an owner the submission fails at once, and the flush shows that no further result
    // arrives.
    EXPECT_EQ(core_->SubmitOwned(9, QStringLiteral("C1A"), 1), -2);
    Flush();
    EXPECT_EQ(owner.results.size(), 2u);
}

TEST_F(ConsoleTest, AnOwnersResultAfterTheLinkWasGivenBackIsDropped) {
    SetScript(Echo());
    RecordingOwner owner;
    core_->SetLinkOwner(&owner);
    ASSERT_EQ(core_->SubmitOwned(1, QStringLiteral("C1A"), 1), 0);
    EXPECT_TRUE(core_->HasSingleInFlight());
    // No events have run since the submission, so the result is handled when the owner is already
    // gone. It is not passed to the station instead, but it still ends the exchange in flight.
    core_->SetLinkOwner(nullptr);
    Flush();  // handled after the owner's exchange
    EXPECT_TRUE(owner.results.empty());
    EXPECT_TRUE(station_.calls.empty());
    EXPECT_FALSE(core_->HasSingleInFlight());
}

}  // namespace
