/*
 * Sends a frame as a single broadcast datagram and works out which address to send it to.
 * SendBroadcast frames the payload and hands it to BroadcastFrame, which opens a socket for this
 * one datagram. The target is the fixed destination if one was set, otherwise it is formed from
 * the host address that the lookup finds at each send. Failures leave their reason in lastProblem_
 * beside the returned code.
 */
#include "udp_broadcast.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "link_frame.h"
#include "udp_socket.h"
#include "udp_transport.h"

namespace {

bool IsLoopback(const Ipv4& address) {
    return address[0] == 127;
}

// s_addr is in network byte order, so its bytes in memory already stand in Ipv4's order and need
// no swap. The address must be an AF_INET one; both callers see to that.
Ipv4 AddressOf(const sockaddr* address) {
    Ipv4 out{};
    std::memcpy(out.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr,
                out.size());
    return out;
}

}  // namespace

std::vector<Ipv4> NameAddresses() {
    std::vector<Ipv4> found;
    char name[256] = {};
    // A name that is cut short may come without a terminator; the byte held back keeps the final
    // zero.
    if (gethostname(name, sizeof name - 1) != 0) {
        return found;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
        return found;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, &freeaddrinfo);
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        found.push_back(AddressOf(entry->ai_addr));
    }
    return found;
}

std::vector<Ipv4> InterfaceAddresses() {
    std::vector<Ipv4> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_UP) != 0) {
            found.push_back(AddressOf(entry->ifa_addr));
        }
    }
    return found;
}

std::optional<Ipv4> PickHostAddress(const std::vector<Ipv4>& nameAddresses,
                                    const std::vector<Ipv4>& interfaceAddresses) {
    for (const auto* list : {&nameAddresses, &interfaceAddresses}) {
        for (const Ipv4& address : *list) {
            if (!IsLoopback(address)) {
                return address;
            }
        }
    }
    return std::nullopt;
}

std::optional<Ipv4> LookupHostIpv4() {
    // Both lists are gathered before the choice, even when the name alone would do, and resolving
    // the name can block the calling thread.
    return PickHostAddress(NameAddresses(), InterfaceAddresses());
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
    // The system refuses a datagram to a broadcast address unless the socket has been permitted
    // it, so this comes before SendTo.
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
