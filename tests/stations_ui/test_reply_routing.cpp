#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "containers.h"

namespace {

// Counts its refreshes; the first one can write a sequence entry, as a page that finds a
// tool back in its socket does.
class CountingPage : public CPollingPage {
  public:
    using CPollingPage::CPollingPage;
    void UpdateFromStation() override {
        ++refreshes;
        if (!queueOnRefresh.isEmpty()) {
            // One command followed by "END", with the index at 0, forms a complete read that the
            // advance after this refresh can send.
            State().commandSequence[0] = queueOnRefresh;
            State().commandSequence[1] = "END";
            State().sequenceIndex = 0;
            // Cleared so that later refreshes only count and do not start the sequence again.
            queueOnRefresh.clear();
        }
    }
    int refreshes = 0;
    QString queueOnRefresh;
};

class CountingContainer : public CStationContainer {
  public:
    explicit CountingContainer(IConsoleServices& console)
        : CStationContainer(StationModel::Di3420, console, nullptr) {
        InstallPages({pages[0] = new CountingPage(*this), pages[1] = new CountingPage(*this),
                      pages[2] = new CountingPage(*this)});
    }
    std::vector<int> Refreshes() const {
        return {pages[0]->refreshes, pages[1]->refreshes, pages[2]->refreshes};
    }
    // Initialised before the constructor body runs, so the pointers stored there are kept.
    CountingPage* pages[3] = {};
};

class ReplyRouting : public ::testing::Test {
  protected:
    // The page is chosen before the port opens, so opening starts the read of page 2 and not that
    // of the operation page.
    void SetUp() override {
        container.OnActivate();
        container.OnPageTextSet();  // port closed: shows page 2 only
        container.OnPortStateChanged(1);
        ASSERT_EQ(console.sent, QStringList{"C1B"});
        console.messages.clear();
    }

    // Has to be declared before the container, which is built with a reference to it and is
    // destroyed first.
    FakeConsole console;
    CountingContainer container{console};
};

TEST_F(ReplyRouting, PositiveReplyIsDecodedThenRefreshesTheShownPageThenAdvances) {
    // Flags B: Fahrenheit, channel 1 on and locked.
    Feed(container, Reply('P', "1B", {0x00, 0x13, 0x00, 0xFE, 0x00, 0x05}));

    EXPECT_EQ(container.State().record.unit, 1);
    EXPECT_EQ(container.State().record.channelOn[0], 1);
    EXPECT_EQ(container.State().record.channelLocked[0], 1);
    EXPECT_EQ(container.State().record.tempOffset[0], 5);
    // Offsets are signed and arrive with the last channel first: 0xFE is 254 - 256 = -2 for index
    // 2, and the final 0x05 belongs to index 0.
    EXPECT_EQ(container.State().record.tempOffset[2], -2);
    EXPECT_EQ(console.unitChanges, std::vector<int>{1});
    EXPECT_EQ(container.Refreshes(), (std::vector<int>{0, 0, 1}));
    // The second "C1B" is the first entry of the sequence, sent by the advance.
    EXPECT_EQ(console.sent, (QStringList{"C1B", "C1B"}));
}

// Fixes the order of refresh and advance. If the advance ran first, "C1F" would have to wait for
// another reply.
TEST_F(ReplyRouting, ASequenceWrittenByTheRefreshIsSentByTheSameReply) {
    AnswerAll(container);
    console.sent.clear();
    container.pages[2]->queueOnRefresh = "C1F";

    Feed(container, Neutral());  // e.g. a status poll with no read pending

    EXPECT_EQ(console.sent, QStringList{"C1F"});
    // The index has moved past "C1F" and now names "END", so the next reply would finish the read.
    EXPECT_EQ(container.State().sequenceIndex, 1);
}

TEST_F(ReplyRouting, RefusedReplyShowsTheErrorAndEndsTheRead) {
    Feed(container, Neutral());
    ASSERT_EQ(container.State().sequenceIndex, 1);

    Feed(container, Reply('N', "1C", {'0', '1'}));

    ASSERT_EQ(console.messages.size(), 1u);
    EXPECT_EQ(console.messages[0], (FakeConsole::Message{"command's param error", 3}));
    EXPECT_EQ(container.State().sequenceIndex, -1);
    // The single refresh comes from the positive reply above; the refusal adds none.
    EXPECT_EQ(container.Refreshes(), (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(console.unitChanges.size() == 1u);  // from the positive reply only

    Feed(container, Neutral());
    EXPECT_EQ(console.sent, (QStringList{"C1B", "C1B"}));
}

// The error alone ends the read, so the positive reply that follows finds nothing to send.
TEST_F(ReplyRouting, ReplyErrorDropsTheRead) {
    container.OnReplyError();
    EXPECT_EQ(container.State().sequenceIndex, -1);
    Feed(container, Neutral());
    EXPECT_EQ(console.sent, QStringList{"C1B"});
}

TEST_F(ReplyRouting, RepliesThatAreNeitherAcceptedNorRefusedChangeNothing) {
    const StationState before = container.State();
    // The cases cover an unknown status letter, lower-case forms of both known letters, a reply
    // too short to hold a command, and an empty one. The first carries 0x13, which would set the
    // unit to 1 if it were decoded.
    const std::vector<std::vector<uint8_t>> ignored = {
        Reply('X', "1B", {0x00, 0x13, 0x00, 0x01, 0x02, 0x03}),
        Reply('p', "10", {0x00, 0x01, 0x00}),
        Reply('n', "1C", {'0', '1'}),
        {0x01},
        {},
    };
    for (const auto& reply : ignored) {
        EXPECT_EQ(container.OnCommandReply(reply.data(), static_cast<int>(reply.size())), 0);
    }
    // A null pointer is ignored even when the length claims five bytes.
    EXPECT_EQ(container.OnCommandReply(nullptr, 5), 0);

    EXPECT_EQ(container.State().sequenceIndex, before.sequenceIndex);
    EXPECT_EQ(container.State().record.unit, 0);
    EXPECT_EQ(container.State().record.channelOn, before.record.channelOn);
    EXPECT_EQ(container.State().record.tempOffset, before.record.tempOffset);
    EXPECT_EQ(console.sent, QStringList{"C1B"});
    EXPECT_TRUE(console.messages.empty());
    EXPECT_TRUE(console.unitChanges.empty());
    EXPECT_EQ(container.Refreshes(), (std::vector<int>{0, 0, 0}));
}

// Of 300 bytes the first 195 are kept, and the shortened reply is still decoded and still advances
// the read.
TEST_F(ReplyRouting, ReplyLongerThanTheBufferIsCut) {
    std::vector<uint8_t> reply = Reply('P', "S1", {0x00, 0x00, 0x00});
    reply.resize(300);
    // Overwrites everything from index 7 with 'A', 'B' and so on, the values wrapping after 255.
    // The version text is read from there and stops after twelve characters, at 'L'.
    std::iota(reply.begin() + 7, reply.end(), uint8_t{'A'});

    Feed(container, reply);

    const auto kept = container.LastReply();
    ASSERT_EQ(kept.size(), 195u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), reply.begin()));
    EXPECT_EQ(container.State().versionText, "ABCDEFGHIJKL");
    EXPECT_EQ(console.sent, (QStringList{"C1B", "C1B"}));

    // A shorter reply must also shorten the kept length, or old bytes would show behind it.
    const std::vector<uint8_t> shortReply = Positive("99");
    Feed(container, shortReply);
    EXPECT_EQ(container.LastReply().size(), shortReply.size());
}

// Sends bytes that would change the unit through OnCommandReply(), so an unchanged record shows
// that these two entry points do not decode them.
TEST_F(ReplyRouting, QueryAndAlternativeRepliesAreNotUsed) {
    const std::vector<uint8_t> reply = Reply('P', "1B", {0x00, 0x13, 0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(container.OnStatusQueryReply(reply.data(), static_cast<int>(reply.size())), 0);
    EXPECT_EQ(container.OnAltCommandReply(reply.data(), static_cast<int>(reply.size())), 0);
    EXPECT_EQ(container.State().record.unit, 0);
    EXPECT_EQ(container.State().sequenceIndex, 0);
    EXPECT_EQ(console.sent, QStringList{"C1B"});
}

}  // namespace
