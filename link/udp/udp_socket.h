#pragma once

#include <chrono>
#include <cstdint>

#include "ipv4.h"

// One IPv4 UDP socket (POSIX), closed when the object goes. Used by one thread at a time.
class UdpSocket {
  public:
    UdpSocket();  // creates the socket; Valid() tells whether that worked
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

    // Binds the port on every local address. No address reuse: a port another program holds
    // must fail here.
    bool BindAnyAddress(uint16_t port);
    bool SetNonBlocking();
    bool AllowBroadcast();
    // True when the whole datagram went out.
    bool SendTo(const uint8_t* bytes, int length, const Ipv4& address, uint16_t port);

    enum class Receive { Datagram, NothingWaiting, Error };
    // Takes one waiting datagram, at most `room` bytes of it (the rest is lost, as UDP does).
    Receive ReceiveFrom(uint8_t* at, int room, int* count, Ipv4* from);

  private:
    int fd_ = -1;
};

// A one-way signal that wakes every wait on it, now and later: Raise() from any thread.
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Raise();
    bool Raised() const;
    int Fd() const { return fds_[0]; }

  private:
    int fds_[2] = {-1, -1};
};

enum class WaitResult { Readable, TimedOut, Woken, Failed };
// Waits until fd has input, the deadline passes or the signal is raised.
WaitResult WaitReadable(int fd, const WakeSignal& wake,
                        std::chrono::steady_clock::time_point deadline);
