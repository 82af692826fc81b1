// One "ethernet" exchange on loopback: the transport as the console uses it (waiting for the
// socket with the time left as the deadline), and beside it, in the same run, the schedule that
// sleeps 50 ms after the send and then polls every 100 ms.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "link_frame.h"
#include "sim_bus.h"
#include "udp_server.h"
#include "udp_transport.h"

namespace {

constexpr Ipv4 kLoopback{127, 0, 0, 1};
const uint8_t kRequest[] = {1, 'C', '1', '0'};  // status request to station 1

// A local port nobody holds now, below the ephemeral range.
uint16_t FreeLocalPort() {
    for (uint16_t port = 27500; port < 28500; ++port) {
        UdpSocket probe;
        if (probe.BindAnyAddress(port)) {
            return port;
        }
    }
    return 0;
}

// A simulated 3420 at address 1 served on loopback for the whole run.
struct Station {
    Station() {
        bus.AddStation(3420, 1);
        std::string error;
        ok = server.Start("127.0.0.1", 0, &error);
    }
    SimBus bus;
    UdpServer server{bus};
    bool ok = false;
};

Station& TheStation() {
    static Station station;
    return station;
}

void BM_UdpExchange(benchmark::State& state) {
    Station& station = TheStation();
    UdpTransport transport;
    transport.SetEndpoint(kLoopback, station.server.Port());
    transport.SetLocalPort(FreeLocalPort());
    uint8_t payload[LINK_PAYLOAD_MAX];
    for (auto _ : state) {
        int length = 0;
        transport.UdpFrame(kRequest, sizeof kRequest, 1);
        if (!station.ok || transport.UdpExchange(payload, &length, 1) <= 0) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(payload);
    }
}

// The sleep-and-poll schedule: a socket per exchange, send, sleep 50 ms, then look for the reply
// and sleep 100 ms whenever nothing is waiting, ten looks for one second.
LinkResult SleepPollExchange(uint16_t localPort, uint16_t stationPort, uint8_t* payload,
                             int* length) {
    uint8_t frame[kFrameMaxSize];
    const int frameLength = BuildFrame(kRequest, sizeof kRequest, frame);
    UdpSocket socket;
    if (!socket.BindAnyAddress(localPort) || !socket.SetNonBlocking()) {
        return link_result::kUdpPortUnavailable;
    }
    socket.SendTo(frame, frameLength, kLoopback, stationPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int polls = 10;
    return AssembleReply(
        [&](uint8_t* at, int room) -> LinkResult {
            for (;;) {
                int count = 0;
                Ipv4 from{};
                const auto got = socket.ReceiveFrom(at, room, &count, &from);
                if (got == UdpSocket::Receive::Datagram && count > 0 && from == kLoopback) {
                    return count;
                }
                if (got == UdpSocket::Receive::Error) {
                    return link_result::kTransportFail2;
                }
                if (got == UdpSocket::Receive::NothingWaiting) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (--polls <= 0) {
                        return link_result::kTimeout;
                    }
                }
            }
        },
        payload, length);
}

void BM_SleepPollSchedule(benchmark::State& state) {
    Station& station = TheStation();
    const uint16_t localPort = FreeLocalPort();
    uint8_t payload[LINK_PAYLOAD_MAX];
    for (auto _ : state) {
        int length = 0;
        if (!station.ok ||
            SleepPollExchange(localPort, station.server.Port(), payload, &length) <= 0) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(payload);
    }
}

}  // namespace

BENCHMARK(BM_UdpExchange)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_SleepPollSchedule)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
