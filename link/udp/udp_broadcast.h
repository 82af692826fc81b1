#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ipv4.h"
#include "link_result.h"

#include <vector>

// The address a broadcast is formed from: the first of the host name's IPv4 addresses that is
// not a loopback one. Linux names often resolve to 127.0.1.1 only, which would send the broadcast
// nowhere; then the first address of an interface that is up counts instead.
std::optional<Ipv4> PickHostAddress(const std::vector<Ipv4>& nameAddresses,
                                    const std::vector<Ipv4>& interfaceAddresses);

// What this host's name resolves to, and the addresses of its interfaces that are up.
std::vector<Ipv4> NameAddresses();
std::vector<Ipv4> InterfaceAddresses();

// PickHostAddress over this host's name and its interfaces that are up.
std::optional<Ipv4> LookupHostIpv4();

// "ethernet_udp": one datagram to every station of the local network, on the window thread.
// No reply is awaited, so a datagram that went out gives -1. It neither binds the local port of
// the exchanges nor touches their frame.
class UdpBroadcaster {
  public:
    using HostLookup = std::function<std::optional<Ipv4>()>;

    UdpBroadcaster();

    // Frames the payload and broadcasts it: -9 for an over-long payload, else BroadcastFrame's
    // result.
    LinkResult SendBroadcast(const uint8_t* payload, int n);
    // -1 sent, -2 no socket, -3 broadcast not allowed, -4 not sent (also when no broadcast
    // address can be formed: the host has no IPv4 address).
    LinkResult BroadcastFrame(const uint8_t* frame, int length);

    // Sends to this address and port instead of the local network's (tests: loopback only).
    void SetDestination(const Ipv4& address, uint16_t port);
    // The port broadcasts go to (7500).
    void SetPort(uint16_t port) { port_ = port; }
    // Where the host's address comes from; LookupHostIpv4 by default.
    void SetHostLookup(HostLookup lookup) { hostLookup_ = std::move(lookup); }

    // Why the last broadcast did not go out; empty after one that did.
    const std::string& LastProblem() const { return lastProblem_; }

  private:
    std::optional<Ipv4> destination_;
    uint16_t port_;
    HostLookup hostLookup_;
    std::string lastProblem_;
};

// The message line's text when the host has no IPv4 address to broadcast from.
inline constexpr const char* kNoHostAddressText =
    "broadcast not sent: this computer has no IPv4 address";
