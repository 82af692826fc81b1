#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An IPv4 address, most significant number first (192.168.2.11 is {192, 168, 2, 11}).
using Ipv4 = std::array<uint8_t, 4>;

// The local network's broadcast address for a host: its first three numbers and 255.
constexpr Ipv4 BroadcastAddressOf(const Ipv4& host) {
    return {host[0], host[1], host[2], 255};
}

// Dotted decimal, four numbers 0..255; "localhost" is 127.0.0.1. Nothing else is accepted.
std::optional<Ipv4> ParseIpv4(std::string_view text);

std::string Ipv4Text(const Ipv4& address);

// "HOST:PORT" split at its last colon: HOST as written (not checked here), PORT plain decimal
// digits from `lowestPort` to 65535.
struct HostAndPort {
    std::string host;
    uint16_t port = 0;
};
std::optional<HostAndPort> SplitHostPort(std::string_view text, unsigned lowestPort = 1);

// "HOST:PORT": HOST as ParseIpv4 takes it, PORT plain decimal digits 1..65535.
struct HostPort {
    Ipv4 address{};
    uint16_t port = 0;
};
std::optional<HostPort> ParseHostPort(std::string_view text);
