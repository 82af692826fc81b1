#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "ipv4.h"
#include "transport.h"
#include "udp_reply_assembly.h"
#include "udp_socket.h"

// Where requests over "ethernet" go: the station's address and port.
struct UdpEndpoint {
    Ipv4 address{};
    uint16_t port = 0;
};

// The port every "ethernet" exchange receives on, and the one broadcasts go to.
inline constexpr uint16_t kStationUdpPort = 7500;
// A reply with a bad CRC makes the request go out again, up to this many attempts in all.
inline constexpr int kUdpCrcAttempts = 5;

// "ethernet": request and reply over UDP, on the link worker thread. Send only stages the frame;
// Receive performs the whole exchange on a socket of its own, bound to the local port, which it
// closes on every way out.
class UdpTransport final : public ITransport {
  public:
    UdpTransport();

    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override {
        return UdpFrame(payload, n, timeoutSeconds);
    }
    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override {
        return UdpExchange(payloadOut, lengthOut, timeoutSeconds);
    }
    LinkResult ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                             uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override {
        return UdpExchange(payloadOut, lengthOut, timeoutSeconds, &key, onStale);
    }

    // Builds the frame of the next exchange; nothing is sent. Returns n + 5, or -9.
    LinkResult UdpFrame(const uint8_t* payload, int n, int timeoutSeconds);
    // Sends the staged frame and waits for the station's reply until timeoutSeconds have passed
    // in all; a bad CRC sends again within the same time. Returns the bytes received, or -1
    // time-out, -2 receive error, -3 socket mode, -5 fifth CRC mismatch, -6..-9 as the reply
    // check, -31 local port not available. With a key, only a reply that answers it counts:
    // others go to onStale and the wait goes on. Datagrams already waiting are dropped before
    // each send.
    LinkResult UdpExchange(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds,
                           const ReplyKey* key = nullptr, const StaleReplySink& onStale = {});

    // Set by Open while no exchange runs.
    void SetEndpoint(const Ipv4& address, uint16_t port);
    UdpEndpoint Endpoint() const;
    // The local port the replies are awaited on (7500); tests and zr_cli choose another.
    void SetLocalPort(uint16_t port) { localPort_ = port; }
    uint16_t LocalPort() const { return localPort_; }
    // The console is closing: a waiting exchange ends at once (-1) and later ones do not wait.
    void Shutdown() { shutdown_.Raise(); }
    // Length of one time-out second; tests shorten it.
    void SetSecondLength(std::chrono::milliseconds second) { second_ = second; }

  private:
    // One try of the request: sends the frame and assembles the reply.
    LinkResult Attempt(UdpSocket& socket, const UdpEndpoint& endpoint,
                       std::chrono::steady_clock::time_point deadline, const ReplyKey* key,
                       const StaleReplySink& onStale, uint8_t* payloadOut, int* lengthOut);
    // Drops the datagrams waiting on the socket: a reply to a request that gave up on it.
    static void DiscardWaiting(UdpSocket& socket);
    // The next datagram from anyone, waiting for it until the deadline or shutdown.
    LinkResult NextDatagram(UdpSocket& socket, std::chrono::steady_clock::time_point deadline,
                            uint8_t* at, int room, Ipv4* from);

    mutable std::mutex endpointLock_;
    UdpEndpoint endpoint_;
    std::atomic<uint16_t> localPort_{kStationUdpPort};
    std::atomic<std::chrono::milliseconds> second_{std::chrono::milliseconds(1000)};
    WakeSignal shutdown_;

    // The frame of the pending exchange; only the link worker touches it.
    std::array<uint8_t, 1024> udpFrameBuffer{};
    int udpFrameLength = 0;
};
