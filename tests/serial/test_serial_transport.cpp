/*
 * Runs whole exchanges over a pseudo-terminal, with the real port and transport on the slave side
 * and a scripted station on the master side. Send and Receive run on a second thread, while the
 * main thread, which owns the port, pumps Qt events so that arriving bytes reach the transport's
 * buffer. Without that pumping a waiting Receive would get nothing. Tests queue the station's
 * answer first, then start the exchange and compare its result, payload and reported errors.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <future>
#include <string>

#include "event_pump.h"
#include "link_request.h"
#include "link_worker.h"
#include "result_handoff.h"
#include "scripted_station.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"

namespace {

using namespace std::chrono_literals;

constexpr uint8_t kAddress = 1;

// Puts the address byte before the command text: "C10" becomes 01 43 31 30.
Bytes Payload(const std::string& text) {
    Bytes p{kAddress};
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one exchange gave. A negative result is a failure and leaves the payload empty; otherwise
// the result is a byte count.
struct ExchangeResult {
    LinkResult result = 0;
    std::string payload;
};

// The kit on the slave side of a pseudo-terminal, owned by the test's main thread; the
// scripted station answers on the master side.
class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(station.ok());
        // Connected before the port opens, so the first bytes to arrive already have a receiver.
        ConnectSerialTransport(kit, transport);
        ASSERT_TRUE(
            OpenSerialLink(kit, QString::fromStdString(station.slavePath()), report, prompt));
        ASSERT_TRUE(kit.IsOpen());
    }

    // One send and receive on another thread, as the link worker does them.
    std::future<ExchangeResult> StartExchange(const std::string& text, int timeoutSeconds) {
        // The text is captured by value because the thread runs on after this call returns. The
        // fixture is captured by pointer, so the exchange has to end before the fixture does.
        return std::async(std::launch::async, [this, text, timeoutSeconds] {
            ExchangeResult out;
            const Bytes request = Payload(text);
            out.result =
                transport.Send(request.data(), static_cast<int>(request.size()), timeoutSeconds);
            if (out.result < 0) {
                return out;
            }
            uint8_t reply[LINK_PAYLOAD_MAX] = {};
            int length = 0;
            out.result = transport.Receive(reply, &length, timeoutSeconds);
            if (out.result >= 0) {
                out.payload.assign(reinterpret_cast<const char*>(reply),
                                   static_cast<size_t>(length));
            }
            return out;
        });
    }

    // The exchange while this thread, the port's owner, handles its notifications.
    ExchangeResult Exchange(const std::string& text, int timeoutSeconds = 5) {
        auto exchange = StartExchange(text, timeoutSeconds);
        // Waiting 0 s only asks whether the thread is done. If the 60 s run out, the pump stops
        // and get() blocks until the exchange ends by itself.
        PumpUntil([&] { return exchange.wait_for(0s) == std::future_status::ready; }, 60s);
        return exchange.get();
    }

    // The order of these members matters: transport is built from kit and report and must come
    // after them. Destruction runs in reverse, so the transport goes first and the station last.
    ScriptedStation station;
    SerialPortKit kit;
    QStringList errors;
    QStringList prompts;
    std::function<void(const QString&)> report = [this](const QString& m) { errors << m; };
    std::function<void(const QString&)> prompt = [this](const QString& m) { prompts << m; };
    SerialTransport transport{kit, report};
};

TEST_F(SerialLinkTest, LinkWorkerCompletesOneExchange) {
    const std::string answer = "\x01P10\x00\x01\x5E";
    station.AnswerWith(MakeReply(kStatusAck, answer));

    LinkRequest request;
    QObject window;
    LinkResultMessage seen;
    bool handled = false;
    std::string stored;
    // The worker's result passes through the handoff to this handler, which copies the reply under
    // its lock and sets handled last, because that flag ends the pump below.
    ResultHandoff handoff(&window, [&](const LinkResultMessage& m) {
        seen = m;
        std::lock_guard lock(request.replyLock);
        stored.assign(reinterpret_cast<const char*>(request.replyBytes.data()),
                      static_cast<size_t>(request.replyLength));
        handled = true;
    });
    // Declared after the request and the handoff it refers to, so it is destroyed before them.
    LinkWorker worker(request, {&transport, nullptr, nullptr, nullptr},
                      [&](const LinkResultMessage& m) { handoff.Deliver(m); });
    ASSERT_TRUE(worker.Start());
    {
        // The request is filled under its lock, and the block ends before Post so that the lock is
        // free when the worker starts on it.
        std::lock_guard lock(request.requestLock);
        const Bytes payload = Payload("C10");
        std::copy(payload.begin(), payload.end(), request.requestBytes.begin());
        request.requestLength = static_cast<int32_t>(payload.size());
        request.stationAddress = kAddress;
        request.timeoutSeconds = 5;
    }
    ASSERT_TRUE(worker.Post(WM_LINK_SINGLE));
    ASSERT_TRUE(PumpUntil([&] { return handled; }));

    EXPECT_EQ(seen.message, WM_LINK_SINGLE_DONE);
    EXPECT_EQ(seen.param, kReceiveRan);
    // The result counts the whole reply, six bytes more than its payload.
    EXPECT_EQ(seen.result, static_cast<int>(answer.size()) + 6);
    EXPECT_EQ(stored, answer);
    ASSERT_EQ(station.Requests().size(), 1u);
    EXPECT_EQ(station.Requests()[0], Payload("C10"));
    EXPECT_TRUE(errors.isEmpty());
}

// A reply is assembled from however many notifications its bytes arrive in.
class SerialPiecesTest : public SerialLinkTest,
                         public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(SerialPiecesTest, ReplyInPiecesIsAssembledIntoOne) {
    const std::string answer = "\x01P10abcdefghijk";  // 15 bytes: a 21-byte reply
    const Bytes reply = MakeReply(kStatusAck, answer);
    std::vector<Piece> pieces;
    size_t at = 0;
    for (int size : GetParam()) {
        // The pause keeps the pieces apart on the line. For {4, 10, 7} they hold bytes 0 to 3, 4
        // to 13 and 14 to 20.
        pieces.push_back({30ms, Bytes(reply.begin() + static_cast<long>(at),
                                      reply.begin() + static_cast<long>(at + size))});
        at += static_cast<size_t>(size);
    }
    // The sizes have to add up to the whole reply, or the station would send a cut one.
    ASSERT_EQ(at, reply.size());
    station.Answer(pieces);

    const ExchangeResult r = Exchange("C10");
    EXPECT_EQ(r.result, 21);
    EXPECT_EQ(r.payload, answer);
}

INSTANTIATE_TEST_SUITE_P(Splits, SerialPiecesTest,
                         ::testing::Values(std::vector<int>{21}, std::vector<int>{4, 10, 7},
                                           std::vector<int>{1, 1, 2, 17}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                             // Test names may hold only letters, digits and underscores, so {4,
                             // 10, 7} becomes Pieces_4_10_7.
                             std::string name = "Pieces";
                             for (int size : info.param) {
                                 name += "_" + std::to_string(size);
                             }
                             return name;
                         });

TEST_F(SerialLinkTest, BytesAfterACompleteReplyAreDiscardedByTheNextSend) {
    station.AnswerWith(MakeReply(kStatusAck, "\x01P10first"));
    ASSERT_EQ(Exchange("C10").payload, "\x01P10first");

    // A stray NAK arriving late would end the next exchange if it were kept.
    station.WriteNow({kStatusNak, 0xF2});
    // Both stray bytes must be in the buffer before the next Send; arriving later, they would
    // escape its clearing and be taken for the reply.
    ASSERT_TRUE(PumpUntil([&] { return transport.PendingLength() == 2; }));

    station.AnswerWith(MakeReply(kStatusAck, "\x01P10second"));
    const ExchangeResult r = Exchange("C10");
    // Six bytes of framing, and a payload of the address byte, "P10" and "second".
    EXPECT_EQ(r.result, 6 + 10);
    EXPECT_EQ(r.payload, "\x01P10second");
}

TEST_F(SerialLinkTest, LargestReplyIsAcceptedInOnePiece) {
    const std::string answer(LINK_PAYLOAD_MAX, 'x');
    station.AnswerWith(MakeReply(kStatusAck, answer));

    const ExchangeResult r = Exchange("C10");
    EXPECT_EQ(r.result, kReplyMaxSize);
    EXPECT_EQ(r.payload, answer);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SerialLinkTest, BytesBeyondTheBufferAreCutAndReportedOnce) {
    // 257 bytes before anyone takes them: only the last byte cannot be kept.
    const std::string answer(LINK_PAYLOAD_MAX, 'y');
    // The full reply takes 201 bytes, and 56 more make 257, one over the buffer's 256.
    const Bytes flood = Concat(MakeReply(kStatusAck, answer), Bytes(56, 0xEE));
    ASSERT_EQ(flood.size(), static_cast<size_t>(COMM_PACKET_MAX_SIZE) + 1);
    station.WriteNow(flood);
    ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(transport.PendingLength(), COMM_PACKET_MAX_SIZE);

    uint8_t reply[LINK_PAYLOAD_MAX] = {};
    int length = 0;
    // The result counts all bytes taken from the buffer, the trailing ones included, while the
    // payload holds only what the frame carries.
    EXPECT_EQ(transport.Receive(reply, &length, 1), COMM_PACKET_MAX_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply), static_cast<size_t>(length)),
              answer);
    EXPECT_EQ(errors, QStringList{">COMM_PACKET_MAX_SIZE"});
}

TEST_F(SerialLinkTest, NoReplyTimesOutAfterOneWait) {
    // Makes the time-out of 1 below last 50 ms. No answer is queued, so the station records the
    // request and stays silent.
    transport.SetSecondLength(50ms);
    const ExchangeResult r = Exchange("C10", 1);
    EXPECT_EQ(r.result, link_result::kTimeout);
    // The frame did go out: the silence is the station's.
    EXPECT_EQ(station.Requests().size(), 1u);
}

TEST_F(SerialLinkTest, VanishedPortEndsAWaitingReceiveWithAFailure) {
    auto exchange = StartExchange("C10", 30);
    // Waits until the frame has reached the station, so that the loss of the port meets the
    // receive and not the send.
    ASSERT_TRUE(PumpUntil([&] { return station.Requests().size() == 1; }));
    station.Vanish();
    PumpUntil([&] { return exchange.wait_for(0s) == std::future_status::ready; }, 60s);
    const ExchangeResult r = exchange.get();
    EXPECT_EQ(r.result, link_result::kTransportFail2);
    EXPECT_FALSE(kit.IsOpen());
}

TEST_F(SerialLinkTest, ClosedPortTimesOutAtOnce) {
    // An exchange still queued when the console closed the port: no reply can come. The
    // 30-second time-out must not be waited out.
    CloseSerialLink(kit);
    EXPECT_FALSE(kit.IsOpen());
    // Closing the port on purpose does not count as losing it, which is why the result below is a
    // time-out and not the transport failure of a vanished port.
    EXPECT_FALSE(kit.WasLost());
    const ExchangeResult r = Exchange("C10", 30);
    EXPECT_EQ(r.result, link_result::kTimeout);
}

TEST(SerialPortKitTest, PortThatCannotBeOpenedStaysClosedAndShowsNothing) {
    SerialPortKit kit;
    QStringList shown;
    // Serves as both report and prompt, so one list catches whatever either would show.
    const auto sink = [&](const QString& m) { shown << m; };
    EXPECT_FALSE(kit.Open(QString()));
    EXPECT_FALSE(OpenSerialLink(kit, "/nonexistent/ttyZR0", sink, sink));
    EXPECT_FALSE(kit.IsOpen());
    EXPECT_TRUE(shown.isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    // Event processing needs an application object, so it is made before the tests run and
    // outlives them.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
