// Round trips over a pseudo terminal and over UDP on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pty_server.h"
#include "sim_bus.h"
#include "sim_test_bytes.h"
#include "udp_server.h"

namespace {

// Upper bound for a reply that should come at once; not a speed check.
constexpr int kWaitMs = 3000;

SimBytes Frame(const SimBytes& payload) {
    SimBytes frame(kFrameMaxSize);  // BuildFrame clears the whole buffer
    frame.resize(static_cast<size_t>(
        BuildFrame(payload.data(), static_cast<int>(payload.size()), frame.data())));
    return frame;
}

// Reads a reply from fd through the link's assembly; each read step reads what has come.
LinkResult ReadReply(int fd, SimBytes* payload) {
    // The poll bounds each step, so a lost reply ends as a timeout instead of hanging the test.
    // The same step serves the terminal and the socket.
    ReadStep step = [fd](uint8_t* at, int room) -> LinkResult {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) <= 0) {
            return link_result::kTimeout;
        }
        const ssize_t n = read(fd, at, static_cast<size_t>(room));
        // End of file and read errors both become a transport failure, which keeps them apart from
        // a line that is merely silent.
        return n > 0 ? static_cast<LinkResult>(n) : link_result::kTransportFail2;
    };
    uint8_t out[LINK_PAYLOAD_MAX];
    int length = 0;
    const LinkResult r = AssembleReply(step, out, &length);
    // On failure the payload keeps its earlier content. Tests that reuse one vector must check the
    // result as well, or they could compare an old reply.
    if (r > 0) {
        payload->assign(out, out + length);
    }
    return r;
}

// Puts one station behind a real file descriptor. Its clock is never advanced, so the temperatures
// stand still and the same status reply can be expected each time.
class SimIoTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus_.AddStation(3480, 1)); }
    void SetFault(const std::string& text) {
        SimFault fault;
        int address = 0;
        std::string error;
        ASSERT_TRUE(ParseFault(text, &fault, &address, &error)) << error;
        bus_.WithStation(1, [&](SimStation& s) { s.SetFault(fault); });
    }

    SimBus bus_{std::make_shared<ManualSimClock>()};
    // The words hold 0x015E = 350 for the set temperatures and 0x0019 = 25 for the measured ones.
    // Channels run from the highest down, so the last word is the temperature of channel 1.
    const SimBytes status_ =
        Bytes("01 'P10' 00 00 11 00 00 00 00 00 0000 015E 015E 0000 0019 0019");
};

TEST_F(SimIoTest, PseudoTerminalRoundTrip) {
    PtyServer server(bus_);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // The test takes the console's side of the line. O_NOCTTY keeps the terminal from becoming the
    // controlling terminal of the test process.
    const int fd = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << server.SlavePath();

    // A request written in two parts is still one request.
    const SimBytes frame = Frame(Request(1, "C10"));
    // The cut falls behind the start byte, the length and the address, so the server has to keep
    // this head until the rest arrives.
    ASSERT_EQ(write(fd, frame.data(), 4), 4);
    ASSERT_EQ(write(fd, frame.data() + 4, frame.size() - 4),
              static_cast<ssize_t>(frame.size() - 4));
    SimBytes payload;
    EXPECT_EQ(ReadReply(fd, &payload), static_cast<LinkResult>(status_.size() + 6));
    EXPECT_EQ(payload, status_);

    // Every byte value passes unchanged: 0x0D, 0x11 (XON) and 0x7F sit in this reply.
    SetFault("pieces,size=3,pause=2");
    const SimBytes offset = Frame(Request(1, "C1B"));
    // A terminal in its usual mode would turn 0x0D into a newline and could take 0x11 as flow
    // control, so these values show whether the line is raw. The reply lists channel 3 first,
    // hence 7F 11 0D.
    bus_.WithStation(1, [](SimStation& s) {
        s.State().channels[0].offset = 0x0D;
        s.State().channels[1].offset = 0x11;
        s.State().channels[2].offset = 0x7F;
    });
    ASSERT_EQ(write(fd, offset.data(), offset.size()), static_cast<ssize_t>(offset.size()));
    EXPECT_GT(ReadReply(fd, &payload), 0);
    EXPECT_EQ(payload, Bytes("01 'P1B' 00 00 11 7F 11 0D"));
    close(fd);
}

// Paced, the reply comes in writes of about a millisecond of wire time and still assembles, a
// fault's pieces included.
TEST_F(SimIoTest, PacedPseudoTerminalRoundTrip) {
    PtyServer server(bus_, WirePace{115200, true});
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const int fd = open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << server.SlavePath();
    // The undisturbed pass has to come first, because nothing in this loop takes the fault off
    // again.
    for (const char* fault : {"", "pieces,size=5,pause=1"}) {
        if (*fault != '\0') {
            SetFault(fault);
        }
        const SimBytes frame = Frame(Request(1, "C10"));
        ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        SimBytes payload;
        EXPECT_EQ(ReadReply(fd, &payload), static_cast<LinkResult>(status_.size() + 6)) << fault;
        EXPECT_EQ(payload, status_) << fault;
    }
    close(fd);
}

TEST_F(SimIoTest, TwoPseudoTerminalsServeOneBus) {
    // Both servers share the station, but the request goes to the second terminal only. It must be
    // answered there while the first one stays idle.
    PtyServer first(bus_);
    PtyServer second(bus_);
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    ASSERT_TRUE(second.Start(&error)) << error;
    EXPECT_NE(first.SlavePath(), second.SlavePath());
    const int fd = open(second.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const SimBytes frame = Frame(Request(1, "C10"));
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    SimBytes payload;
    EXPECT_GT(ReadReply(fd, &payload), 0);
    EXPECT_EQ(payload, status_);
    close(fd);
    // Stops both servers by hand while the bus they serve still exists.
    first.Stop();
    second.Stop();
}

TEST_F(SimIoTest, UdpRoundTripOnLoopback) {
    UdpServer server(bus_);
    std::string error;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Port() then has to
    // report the real number, which the client needs below.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    ASSERT_NE(server.Port(), 0);

    // The socket is not bound by hand: the first sendto gives it a port, and the server's replies
    // come back to that port.
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.Port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);

    const SimBytes frame = Frame(Request(1, "C10"));
    ASSERT_EQ(
        sendto(sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(frame.size()));
    SimBytes payload;
    EXPECT_EQ(ReadReply(sock, &payload), static_cast<LinkResult>(status_.size() + 6));
    EXPECT_EQ(payload, status_);

    // A reply in pieces comes as several datagrams and still assembles.
    SetFault("pieces,size=7,pause=1");
    // 30 bytes in sevens make five datagrams of 7, 7, 7, 7 and 2 bytes. Each read takes one
    // datagram, and the assembly joins them.
    ASSERT_EQ(
        sendto(sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(frame.size()));
    EXPECT_GT(ReadReply(sock, &payload), 0);
    EXPECT_EQ(payload, status_);
    close(sock);
}

TEST_F(SimIoTest, UdpRefusesAnythingButLoopback) {
    // The list covers the wildcard, private network addresses, the IPv6 loopback, which is refused
    // too, and a plain host name. The message must name the reason, not just report a failure.
    for (const char* host : {"0.0.0.0", "192.168.2.11", "10.0.0.5", "::1", "example"}) {
        UdpServer server(bus_);
        std::string error;
        EXPECT_FALSE(server.Start(host, 0, &error)) << host;
        EXPECT_NE(error.find("loopback"), std::string::npos) << host;
    }
    UdpServer local(bus_);
    std::string error;
    EXPECT_TRUE(local.Start("localhost", 0, &error)) << error;
    // The name is accepted, but Host() reports the numeric address it stands for.
    EXPECT_EQ(local.Host(), "127.0.0.1");
}

}  // namespace
