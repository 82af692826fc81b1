#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "request_frame_reader.h"
#include "sim_bus.h"
#include "wake_pipe.h"

// True when host is an IPv4 address in 127.0.0.0/8 (or "localhost"); stores it in *address.
bool ParseLoopbackAddress(const std::string& host, in_addr* address);

// Serves a bus over UDP on a loopback address: each datagram carries request bytes, and the
// reply goes back to its sender (pieces of a split reply as separate datagrams). Refuses any
// address outside 127.0.0.0/8 and never answers a sender outside it.
class UdpServer {
  public:
    explicit UdpServer(SimBus& bus);
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Port 0 takes a free port; Port() tells which. False with a message in *error.
    bool Start(const std::string& host, uint16_t port, std::string* error);
    void Stop();
    uint16_t Port() const { return port_; }
    const std::string& Host() const { return host_; }

  private:
    void Run();
    void Send(const ReplyWire& wire, const sockaddr_in& to);

    SimBus& bus_;
    int socket_ = -1;
    std::string host_;
    uint16_t port_ = 0;
    WakePipe wake_;
    RequestFrameReader reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
