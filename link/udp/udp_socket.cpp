/*
 * Wraps datagram sockets and the waiting on them so that another thread can cut a wait short.
 * Reads do not block: ReceiveFrom takes what has arrived or reports NothingWaiting, and a caller
 * then turns to WaitReadable, which polls the socket beside the wake pipe until a deadline. The
 * pipe's byte is not read out, so one Raise() ends the present wait and later ones.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

sockaddr_in SocketAddress(const Ipv4& address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr.s_addr, address.data(), address.size());  // network order
    return to;
}

}  // namespace

UdpSocket::UdpSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

UdpSocket::~UdpSocket() {
    Close();
}

void UdpSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        // The -1 keeps the destructor, after an explicit Close(), from closing a descriptor number
        // the system may have given out again.
        fd_ = -1;
    }
}

bool UdpSocket::BindAnyAddress(uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::SetNonBlocking() {
    const int flags = fcntl(fd_, F_GETFL, 0);
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool UdpSocket::AllowBroadcast() {
    const int on = 1;
    return setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSocket::SendTo(const uint8_t* bytes, int length, const Ipv4& address, uint16_t port) {
    const sockaddr_in to = SocketAddress(address, port);
    const ssize_t sent = sendto(fd_, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A failed send gives -1, which equals no valid length.
    return sent == length;
}

UdpSocket::Receive UdpSocket::ReceiveFrom(uint8_t* at, int room, int* count, Ipv4* from) {
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t n = recvfrom(fd_, at, static_cast<size_t>(room), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sender), &size);
    if (n < 0) {
        // An interrupted read counts as nothing waiting, so the caller waits again instead of
        // giving up the exchange.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return Receive::NothingWaiting;
        }
        return Receive::Error;
    }
    *count = static_cast<int>(n);
    from->fill(0);
    if (sender.sin_family == AF_INET) {
        std::memcpy(from->data(), &sender.sin_addr.s_addr, from->size());
    }
    return Receive::Datagram;
}

WakeSignal::WakeSignal() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe the signal does nothing: Raise() and Raised() check for -1, and
        // WaitReadable leaves the entry out of its poll.
        fds_[0] = fds_[1] = -1;
    }
}

WakeSignal::~WakeSignal() {
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void WakeSignal::Raise() {
    // The check keeps repeated calls from filling the pipe. Two threads may both pass it, which
    // only leaves two bytes.
    if (fds_[1] >= 0 && !Raised()) {
        const char byte = 1;
        // The byte stays in the pipe, so every later wait sees it too.
        [[maybe_unused]] const ssize_t written = write(fds_[1], &byte, 1);
    }
}

bool WakeSignal::Raised() const {
    if (fds_[0] < 0) {
        return false;
    }
    pollfd check{fds_[0], POLLIN, 0};
    // A zero time-out makes this a look that neither waits nor takes the byte.
    return poll(&check, 1, 0) > 0;
}

WaitResult WaitReadable(int fd, const WakeSignal& wake,
                        std::chrono::steady_clock::time_point deadline) {
    using std::chrono::ceil;
    using std::chrono::milliseconds;
    for (;;) {
        // Worked out again each round, so interruptions do not lengthen the wait. Rounded up: with
        // 0.4 ms left poll gets 1, where 0 would make the loop spin until the deadline.
        const auto left = ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
        const int timeout = static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
        const int ready = poll(fds, wake.Fd() >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WaitResult::Failed;
        }
        // The signal is looked at first, so it wins over a datagram that came at the same moment.
        // With no pipe this entry is not polled and its revents stays 0.
        if (fds[1].revents != 0) {
            return WaitResult::Woken;
        }
        if (fds[0].revents != 0) {
            return WaitResult::Readable;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return WaitResult::TimedOut;
        }
    }
}
