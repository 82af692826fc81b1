#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ipv4.h"

// A station on 127.0.0.1 that answers each request with the datagrams a test scripted, each
// from the loopback address the test chose (to try the sender check). Without a script it is
// silent.
class ScriptedUdpStation {
  public:
    struct Datagram {
        Ipv4 from{127, 0, 0, 1};
        std::vector<uint8_t> bytes;
        std::chrono::milliseconds pauseBefore{0};
    };

    ScriptedUdpStation();
    ~ScriptedUdpStation();
    ScriptedUdpStation(const ScriptedUdpStation&) = delete;
    ScriptedUdpStation& operator=(const ScriptedUdpStation&) = delete;

    bool Ok() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    // The answer to the next request that has none yet.
    void Answer(std::vector<Datagram> datagrams);
    // The requests received so far, as sent.
    std::vector<std::vector<uint8_t>> Requests() const;

  private:
    void Run();

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::deque<std::vector<Datagram>> answers_;
    std::vector<std::vector<uint8_t>> requests_;
    std::thread thread_;
};
