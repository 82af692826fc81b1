/*
 * Receives datagrams on a thread of its own, hands the requests found in them to the bus and sends
 * the replies back to the sender. Start binds the socket and clears old stop signals before it
 * launches the thread. The thread waits on the socket and the wake pipe together, so Stop can end
 * it while it is idle or pausing between reply pieces. Stop joins the thread before it closes the
 * socket, which keeps the descriptor valid for as long as the thread uses it.
 */
#include "udp_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsLoopback(const in_addr& address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

bool ParseLoopbackAddress(const std::string& host, in_addr* address) {
    // inet_pton reads only numeric addresses and resolves no names, so this one name is translated
    // by hand.
    const std::string text = host == "localhost" ? "127.0.0.1" : host;
    return inet_pton(AF_INET, text.c_str(), address) == 1 && IsLoopback(*address);
}

UdpServer::UdpServer(SimBus& bus) : bus_(bus) {}

UdpServer::~UdpServer() {
    Stop();
}

bool UdpServer::Start(const std::string& host, uint16_t port, std::string* error) {
    // While the socket is open, another Start changes nothing and ignores its host and port.
    if (socket_ >= 0) {
        return true;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (!ParseLoopbackAddress(host, &local.sin_addr)) {
        *error = "refusing " + host + ": the simulator serves only loopback addresses (127.x.x.x)";
        return false;
    }
    if (!wake_.Ok()) {
        *error = "cannot create the wake pipe";
        return false;
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 ||
        bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        *error = "cannot bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        // Runs after the message is built, since closing the socket could change errno. With no
        // thread started, it only closes the socket if there is one.
        Stop();
        return false;
    }
    // Asks the socket for its real address, because port 0 lets the system choose the port.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    host_ = text;
    // An earlier Stop leaves the flag set and a byte in the pipe; either would end the new thread
    // at once, so both are cleared before it starts.
    stop_ = false;
    wake_.Drain();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void UdpServer::Stop() {
    // The flag is set before the signal, so a thread woken by the pipe finds it set.
    stop_ = true;
    wake_.Signal();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

void UdpServer::Run() {
    uint8_t buffer[2048];
    while (!stop_) {
        const WakePipe::Wait wait = wake_.WaitReadable(socket_);
        if (stop_ || wait == WakePipe::Wait::Stop) {
            return;
        }
        if (wait == WakePipe::Wait::Again) {
            continue;
        }
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // Failed reads, empty datagrams and senders outside loopback are dropped without a reply.
        if (n <= 0 || from.sin_family != AF_INET || !IsLoopback(from.sin_addr)) {
            continue;
        }
        // One datagram can yield several requests; each is answered completely before the next
        // goes to the bus.
        for (const SimBytes& request : reader_.Feed(buffer, static_cast<size_t>(n))) {
            Send(bus_.Exchange(request), from);
        }
    }
}

void UdpServer::Send(const ReplyWire& wire, const sockaddr_in& to) {
    for (const ReplyPiece& piece : wire) {
        // A stop during a pause abandons the remaining pieces of this reply.
        if (piece.pauseBefore.count() > 0 && !wake_.Pause(piece.pauseBefore)) {
            return;  // stopping
        }
        sendto(socket_, piece.bytes.data(), piece.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}
