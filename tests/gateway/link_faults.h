#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Loopback stand-ins for a broker link that is slow, silent or broken.

// A TCP proxy on loopback between a client and a server port, on a thread of its own: it can
// delay every byte (a broker farther away than loopback), carry only so many bytes a second (a
// slow link, with about a second's worth of buffer on the way, as a real one has), hold every byte
// (a network that went silent: nothing is lost, nothing arrives) and cut every connection (a link
// that broke).
class TcpProxy {
  public:
    TcpProxy() = default;
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    // Listens on a free loopback port and forwards each connection to `targetPort`;
    // `bytesPerSecond` 0 is as fast as loopback.
    bool Start(int targetPort, std::chrono::milliseconds delay = {}, int bytesPerSecond = 0);
    int Port() const { return port_; }

    // While held, nothing is read or written on either side; connections stay open.
    void Hold(bool held);
    // Closes every connection now; new ones are taken as before.
    void CutAll();
    // Connections taken since the start.
    int Accepted() const { return accepted_; }

  private:
    void Run();

    int listener_ = -1;
    int port_ = 0;
    int target_ = 0;
    std::chrono::milliseconds delay_{0};
    int rate_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> cut_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// A loopback port where a broker never answers: either every connection attempt is dropped
// unanswered (a firewall that drops packets: a listener whose queue is full, so that the kernel
// ignores each SYN), or the connection is made and nothing ever comes back.
class BlackholePort {
  public:
    enum class Kind { DropsConnect, NeverAnswers };
    explicit BlackholePort(Kind kind);
    ~BlackholePort();
    BlackholePort(const BlackholePort&) = delete;
    BlackholePort& operator=(const BlackholePort&) = delete;
    int Port() const { return port_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};
