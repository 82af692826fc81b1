#include "link_faults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listener on a free loopback port; -1 when none could be had.
int Listen(int backlog, int* port) {
    // Binding to port 0 makes the kernel choose, and getsockname then reads the number back. Any
    // failing step closes the socket, and `port` is left untouched.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A slow link holds about a second's worth on its way (at least 1 kB), besides the smallest
// socket buffer the kernel gives.
size_t SlowLinkBuffer(int rate) {
    return static_cast<size_t>(std::max(rate, 1024));
}

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    // Bytes of this chunk already written, so that a partial send goes on from there.
    size_t sent = 0;
};

// One direction of a connection: bytes read from `from` wait until due, then go to `to`.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    bool ended = false;  // `from` closed its side; `to` gets a shutdown once the queue is empty
    bool shut = false;
    // A slow link: bytes it may send now, refilled at the rate; what waits in the queue.
    double tokens = 0;
    Clock::time_point refilled = Clock::now();
    size_t queued = 0;
};

struct Pair {
    Direction up;    // client to server
    Direction down;  // server to client
    // Both directions use the same two sockets with the roles swapped, so closing those of `up`
    // closes everything; closing those of `down` as well would close each one twice.
    ~Pair() {
        close(up.from);
        close(up.to);
    }
    bool Done() const { return (up.shut && down.shut); }
};

// Reads what is there, on a slow link only while its buffer has room; false when the side is
// closed or broken.
bool ReadInto(Direction& d, std::chrono::milliseconds delay, int rate) {
    char buffer[16384];
    size_t room = sizeof buffer;
    if (rate > 0) {
        const size_t onTheWay = std::min(SlowLinkBuffer(rate), sizeof buffer);
        if (d.queued >= onTheWay) {
            return true;
        }
        room = onTheWay - d.queued;
    }
    const ssize_t n = recv(d.from, buffer, room, 0);
    if (n > 0) {
        d.queue.push_back({Clock::now() + delay, std::vector<char>(buffer, buffer + n), 0});
        d.queued += static_cast<size_t>(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Writes what is due, on a slow link no more than its rate allows; false when the other side
// is broken.
bool WriteDue(Direction& d, int rate) {
    const auto now = Clock::now();
    if (rate > 0) {
        const double seconds = std::chrono::duration<double>(now - d.refilled).count();
        // At most a tenth of a second's worth at once: the link does not save up.
        d.tokens = std::min(d.tokens + seconds * rate, rate / 10.0 + 1.0);
        d.refilled = now;
    }
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& c = d.queue.front();
        size_t length = c.bytes.size() - c.sent;
        if (rate > 0) {
            length = std::min(length, static_cast<size_t>(d.tokens));
            if (length == 0) {
                return true;
            }
        }
        const ssize_t n = send(d.to, c.bytes.data() + c.sent, length, MSG_NOSIGNAL);
        if (n < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        d.tokens -= static_cast<double>(n);
        d.queued -= static_cast<size_t>(n);
        c.sent += static_cast<size_t>(n);
        if (c.sent < c.bytes.size()) {
            return true;
        }
        d.queue.pop_front();
    }
    if (d.ended && d.queue.empty() && !d.shut) {
        shutdown(d.to, SHUT_WR);
        d.shut = true;
    }
    return true;
}

}  // namespace

TcpProxy::~TcpProxy() {
    // The loop sees the flag on its next round. The listener is closed only after the join,
    // because the thread polls it until then.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

bool TcpProxy::Start(int targetPort, std::chrono::milliseconds delay, int bytesPerSecond) {
    target_ = targetPort;
    delay_ = delay;
    rate_ = bytesPerSecond;
    listener_ = Listen(64, &port_);
    if (listener_ < 0) {
        return false;
    }
    if (rate_ > 0) {
        // The accepted sockets take it: the proxy's own buffer is part of the slow link's, not
        // a store of its own that lets the client send on at loopback speed.
        const int smallest = 1;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    }
    SetNonBlocking(listener_);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TcpProxy::Hold(bool held) {
    // While held, new clients are still accepted but no bytes are read or written. Nothing is
    // dropped: queued chunks go out after release.
    held_ = held;
}

void TcpProxy::CutAll() {
    cut_ = true;
    // Waits until the loop has closed the pairs, so the connections are gone when this returns.
    // Without a running thread nobody would clear the flag, hence the joinable check.
    while (cut_ && thread_.joinable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void TcpProxy::Run() {
    std::vector<std::unique_ptr<Pair>> pairs;
    while (!stop_) {
        if (cut_) {
            pairs.clear();
            cut_ = false;
        }
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        if (!held_) {
            for (const auto& p : pairs) {
                fds.push_back({p->up.from, static_cast<short>(p->up.ended ? 0 : POLLIN), 0});
                fds.push_back({p->down.from, static_cast<short>(p->down.ended ? 0 : POLLIN), 0});
            }
        }
        // A short tick keeps the delay accurate to a few milliseconds.
        poll(fds.data(), fds.size(), 2);
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in a = Loopback(target_);
                if (server >= 0 &&
                    connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                    SetNonBlocking(client);
                    SetNonBlocking(server);
                    auto p = std::make_unique<Pair>();
                    p->up.from = client;
                    p->up.to = server;
                    p->down.from = server;
                    p->down.to = client;
                    pairs.push_back(std::move(p));
                    ++accepted_;
                } else {
                    close(client);
                    if (server >= 0) {
                        close(server);
                    }
                }
            }
        }
        if (held_) {
            continue;
        }
        for (size_t i = 0; i < pairs.size();) {
            Pair& p = *pairs[i];
            bool ok = true;
            for (Direction* d : {&p.up, &p.down}) {
                if (!d->ended && !ReadInto(*d, delay_, rate_)) {
                    d->ended = true;
                }
                ok = WriteDue(*d, rate_) && ok;
            }
            if (!ok || p.Done()) {
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

BlackholePort::BlackholePort(Kind kind) {
    // With NeverAnswers the kernel completes connections into the queue of 64, but nobody accepts
    // or replies, so a client connects and then waits in vain.
    listener_ = Listen(kind == Kind::DropsConnect ? 0 : 64, &port_);
    if (listener_ < 0 || kind == Kind::NeverAnswers) {
        return;
    }
    // One connection fills the queue of a listener with backlog 0; it is never accepted.
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback(port_);
    if (filler_ >= 0) {
        connect(filler_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
}

BlackholePort::~BlackholePort() {
    // The filler has to stay open as long as the port is in use, because it is what keeps the
    // queue full.
    if (filler_ >= 0) {
        close(filler_);
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}
