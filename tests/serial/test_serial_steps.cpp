/*
 * Drives the open, send and receive steps one at a time on a single thread, without a real port.
 * Tests set the results of a fake port and queue its byte chunks, then compare what was asked of
 * it and what was reported. A queued chunk goes through OnSerialRx into the transport's buffer,
 * from which Receive takes the reply, while Send empties that buffer. Chunks therefore have to be
 * queued before the OnSerialRx call that is to read them.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <QStringList>
#include <deque>
#include <vector>

#include "serial_open.h"
#include "serial_transport.h"

namespace {

// A port that records what is asked of it and hands out scripted bytes.
class FakePort final : public ISerialPort {
  public:
    bool Open(const QString& name) override {
        // Recorded even when the open is set to fail, so an empty list proves that no open was
        // tried.
        openedWith << name;
        open = openResult;
        return openResult;
    }
    bool SetState(int baud, int dataBits, int parity, int stop) override {
        stateCalls.push_back({baud, dataBits, parity, stop});
        return stateResult;
    }
    int LastErrorCode() const override { return errorCode; }
    int Write(const uint8_t* bytes, int n) override {
        // Each call replaces the bytes of the one before, so comparing a whole frame passes only
        // if it was written in one call.
        written.assign(bytes, bytes + n);
        return n;
    }
    // Uses up one chunk per call and drops what exceeds the capacity: a chunk of 300 read with
    // capacity 256 gives 256 and loses 44. An empty queue reads as 0 bytes.
    int Read(uint8_t* buffer, int capacity) override {
        if (chunks.empty()) {
            return 0;
        }
        const std::vector<uint8_t> chunk = chunks.front();
        chunks.pop_front();
        const int n = std::min(capacity, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), n, buffer);
        return n;
    }
    void Close(int) override { open = false; }
    bool IsOpen() const override { return open; }
    bool WasLost() const override { return lost; }

    bool lost = false;
    QStringList openedWith;
    bool openResult = true;
    std::vector<std::array<int, 4>> stateCalls;
    bool stateResult = true;
    int errorCode = 0;
    std::vector<uint8_t> written;
    std::deque<std::vector<uint8_t>> chunks;
    bool open = false;
};

// Collects what the code under test reports and prompts. Both functions hold a pointer to this
// object, so a copy would still write into the original's lists.
struct Sinks {
    QStringList reports;
    QStringList prompts;
    std::function<void(const QString&)> report = [this](const QString& m) { reports << m; };
    std::function<void(const QString&)> prompt = [this](const QString& m) { prompts << m; };
};

TEST(SerialOpenTest, EmptyPortNameIsRefusedWithoutTouchingThePort) {
    FakePort port;
    Sinks sinks;
    EXPECT_FALSE(OpenSerialLink(port, QString(), sinks.report, sinks.prompt));
    EXPECT_TRUE(port.openedWith.isEmpty());
    EXPECT_TRUE(port.stateCalls.empty());
    EXPECT_TRUE(sinks.reports.isEmpty());
}

TEST(SerialOpenTest, FailedOpenShowsNothingAndSetsNothing) {
    FakePort port;
    port.openResult = false;
    Sinks sinks;
    EXPECT_FALSE(OpenSerialLink(port, "/dev/ttyS0", sinks.report, sinks.prompt));
    EXPECT_TRUE(port.stateCalls.empty());
    EXPECT_TRUE(sinks.reports.isEmpty());
    EXPECT_TRUE(sinks.prompts.isEmpty());
}

TEST(SerialOpenTest, OpensWithTheFixedLineSettings) {
    FakePort port;
    Sinks sinks;
    EXPECT_TRUE(OpenSerialLink(port, "/dev/pts/7", sinks.report, sinks.prompt));
    EXPECT_EQ(port.openedWith, QStringList{"/dev/pts/7"});
    ASSERT_EQ(port.stateCalls.size(), 1u);
    EXPECT_EQ(port.stateCalls[0], (std::array<int, 4>{115200, 8, 0, 0}));
    EXPECT_TRUE(sinks.reports.isEmpty());
    EXPECT_TRUE(sinks.prompts.isEmpty());
}

TEST(SerialOpenTest, RefusedLineSettingsAreReportedAndTheConnectionCountsAsOpen) {
    FakePort port;
    port.stateResult = false;
    // Handed out by LastErrorCode and expected at the end of the prompt as "Code:22".
    port.errorCode = 22;
    Sinks sinks;
    // A false from SetState does not fail the open: the result is still true, and each sink gets
    // one message.
    EXPECT_TRUE(OpenSerialLink(port, "/dev/ttyUSB0", sinks.report, sinks.prompt));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(sinks.reports, QStringList{"comm setsate fail!"});
    EXPECT_EQ(sinks.prompts, QStringList{"SetState(115200, 0, 8, 0), Fail. Code:22"});
}

TEST(SerialSendTest, OverLongPayloadIsRefusedBeforeAnythingIsWritten) {
    FakePort port;
    SerialTransport transport(port, nullptr);
    // One byte over the limit. The port is not open either, yet the length is the error to expect.
    const std::vector<uint8_t> payload(LINK_PAYLOAD_MAX + 1, 'C');
    EXPECT_EQ(transport.Send(payload.data(), static_cast<int>(payload.size()), 1),
              link_result::kLengthError);
    EXPECT_TRUE(port.written.empty());
}

TEST(SerialSendTest, WritesTheWholeFrameAndEmptiesTheReceiveBuffer) {
    FakePort port;
    port.open = true;
    SerialTransport transport(port, nullptr);
    // Two leftover bytes, so that a pending length of 0 after Send shows that it emptied the
    // buffer.
    port.chunks.push_back({0x06, 0xF2});
    transport.OnSerialRx();
    ASSERT_EQ(transport.PendingLength(), 2);

    const uint8_t payload[] = {0x01, 'C', '4', '3', '0'};
    // 5 payload bytes and 5 of framing: F2, the length 00 05, the payload, then the CRC B3 AD.
    EXPECT_EQ(transport.Send(payload, 5, 1), 10);
    EXPECT_EQ(port.written,
              (std::vector<uint8_t>{0xF2, 0x00, 0x05, 0x01, 0x43, 0x34, 0x33, 0x30, 0xB3, 0xAD}));
    EXPECT_EQ(transport.PendingLength(), 0);
}

struct RxCase {
    std::vector<int> notifications;  // bytes read per notification
    int kept;
    int reports;
};

// GoogleTest finds this function by its name and argument type and uses it to print the parameter:
// {100, 100, 100} shows as 100_100_100_bytes.
void PrintTo(const RxCase& c, std::ostream* os) {
    for (const int n : c.notifications) {
        *os << n << "_";
    }
    *os << "bytes";
}

class SerialRxTest : public ::testing::TestWithParam<RxCase> {};

TEST_P(SerialRxTest, KeepsWhatFitsAndReportsAnOverflowOnce) {
    FakePort port;
    port.open = true;
    QStringList reports;
    SerialTransport transport(port, [&](const QString& m) { reports << m; });
    // Nothing takes the buffer between notifications, so their bytes add up: three times 100 is
    // 300, of which 256 are kept and one overflow is reported. OnSerialRx returns 0 even then.
    for (int n : GetParam().notifications) {
        port.chunks.push_back(std::vector<uint8_t>(static_cast<size_t>(n), 0x06));
        EXPECT_EQ(transport.OnSerialRx(), 0);
    }
    EXPECT_EQ(transport.PendingLength(), GetParam().kept);
    EXPECT_EQ(reports.size(), GetParam().reports);
    for (const QString& r : reports) {
        EXPECT_EQ(r, ">COMM_PACKET_MAX_SIZE");
    }
}

// 256 fills the buffer exactly and reports nothing; 257 is the first size to overflow. {300, 10,
// 10} overflows at every notification but reports once, and {0} is a notification with nothing to
// read.
INSTANTIATE_TEST_SUITE_P(Fills, SerialRxTest,
                         ::testing::Values(RxCase{{201}, 201, 0}, RxCase{{256}, 256, 0},
                                           RxCase{{250}, 250, 0}, RxCase{{257}, 256, 1},
                                           RxCase{{4096}, 256, 1}, RxCase{{100, 100, 100}, 256, 1},
                                           RxCase{{300, 10, 10}, 256, 1}, RxCase{{0}, 0, 0}));

TEST(SerialRxOverflow, IsReportedAgainOnlyAfterTheBufferWasEmptied) {
    FakePort port;
    port.open = true;
    QStringList reports;
    SerialTransport transport(port, [&](const QString& m) { reports << m; });
    // The first flood fills the 256-byte buffer and reports; the second finds it still full and
    // must stay silent.
    const auto flood = [&] {
        port.chunks.push_back(std::vector<uint8_t>(300, 0x06));
        transport.OnSerialRx();
    };
    flood();
    flood();
    EXPECT_EQ(reports.size(), 1);
    uint8_t reply[LINK_PAYLOAD_MAX] = {};
    int length = 0;
    transport.Receive(reply, &length, 1);  // takes the buffer, whatever the reply's verdict
    EXPECT_EQ(transport.PendingLength(), 0);
    flood();
    EXPECT_EQ(reports.size(), 2);
}

std::vector<uint8_t> Reply(const std::string& text) {
    // A reply is six bytes longer than its text, and BuildReply writes into this buffer, so it
    // needs that room beforehand.
    std::vector<uint8_t> reply(text.size() + 6);
    BuildReply(kStatusAck, reinterpret_cast<const uint8_t*>(text.data()),
               static_cast<int>(text.size()), reply.data());
    return reply;
}

TEST(SerialReceiveTest, TakesEverythingWaitingInOneStep) {
    FakePort port;
    port.open = true;
    SerialTransport transport(port, nullptr);
    const std::vector<uint8_t> reply = Reply("\x01P10");
    // The 10-byte reply is cut after its third byte. Receive is called with a time-out of 0, so
    // both pieces must already be in the buffer by then.
    port.chunks.push_back({reply.begin(), reply.begin() + 3});
    port.chunks.push_back({reply.begin() + 3, reply.end()});
    transport.OnSerialRx();
    transport.OnSerialRx();

    uint8_t payload[LINK_PAYLOAD_MAX];
    int length = -1;
    EXPECT_EQ(transport.Receive(payload, &length, 0), 10);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(transport.PendingLength(), 0);
}

TEST(SerialReceiveTest, NothingWaitingTimesOutAClosedPortAtOnceAndALostPortFails) {
    FakePort port;
    port.open = true;
    SerialTransport transport(port, nullptr);
    // Shortens the transport's second, so the time-out of 1 below lasts 10 ms.
    transport.SetSecondLength(std::chrono::milliseconds(10));
    uint8_t payload[LINK_PAYLOAD_MAX];
    int length = -1;
    EXPECT_EQ(transport.Receive(payload, &length, 1), link_result::kTimeout);
    // Closed by the console: no reply can come, which is the time-out, without the wait.
    transport.SetSecondLength(std::chrono::hours(1));
    // With the second now an hour long, the test would hang if a closed port were still waited on.
    port.open = false;
    EXPECT_EQ(transport.Receive(payload, &length, 1), link_result::kTimeout);
    // Gone away under the console: a transport failure.
    port.lost = true;
    EXPECT_EQ(transport.Receive(payload, &length, 1), link_result::kTransportFail2);
    // None of the three failed calls wrote the length, so a caller must check the result before
    // using it.
    EXPECT_EQ(length, -1);
}

}  // namespace
