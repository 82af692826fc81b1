#include "udp_broadcast.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "link_frame.h"
#include "udp_socket.h"
#include "udp_transport.h"

std::optional<Ipv4> LookupHostIpv4() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    Ipv4 out{};
    std::memcpy(out.data(), &address->sin_addr.s_addr, out.size());
    return out;
}

UdpBroadcaster::UdpBroadcaster() : port_(kStationUdpPort), hostLookup_(&LookupHostIpv4) {}

void UdpBroadcaster::SetDestination(const Ipv4& address, uint16_t port) {
    destination_ = address;
    port_ = port;
}

LinkResult UdpBroadcaster::SendBroadcast(const uint8_t* payload, int n) {
    uint8_t frame[1024];
    const LinkResult length = BuildFrame(payload, n, frame);
    if (length < 0) {
        lastProblem_ = "payload too long";
        return length;
    }
    return BroadcastFrame(frame, length);
}

LinkResult UdpBroadcaster::BroadcastFrame(const uint8_t* frame, int length) {
    lastProblem_.clear();
    UdpSocket socket;  // closed on every way out
    if (!socket.Valid()) {
        lastProblem_ = "no socket";
        return link_result::kTransportFail2;
    }
    if (!socket.AllowBroadcast()) {
        lastProblem_ = "broadcast not allowed";
        return link_result::kTransportFail3;
    }
    std::optional<Ipv4> to = destination_;
    if (!to) {
        const std::optional<Ipv4> host = hostLookup_ ? hostLookup_() : std::nullopt;
        if (!host) {
            lastProblem_ = kNoHostAddressText;
            return link_result::kTransportFail4;
        }
        to = BroadcastAddressOf(*host);
    }
    if (!socket.SendTo(frame, length, *to, port_)) {
        lastProblem_ = "broadcast not sent";
        return link_result::kTransportFail4;
    }
    // Sent; there is no reply to report.
    return link_result::kTimeout;
}
