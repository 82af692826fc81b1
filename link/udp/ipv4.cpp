#include "ipv4.h"

#include <charconv>

std::optional<Ipv4> ParseIpv4(std::string_view text) {
    if (text == "localhost") {
        return Ipv4{127, 0, 0, 1};
    }
    Ipv4 address{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
        // Only plain digits: from_chars alone would take a sign or leave a number unfinished.
        if (at == end || *at < '0' || *at > '9') {
            return std::nullopt;
        }
        unsigned value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        // The length test refuses "0001", whose value alone would pass; "010" is accepted and read
        // as decimal 10.
        if (error != std::errc() || value > 255 || next - at > 3) {
            return std::nullopt;
        }
        address[i] = static_cast<uint8_t>(value);
        at = next;
    }
    if (at != end) {
        return std::nullopt;
    }
    return address;
}

std::string Ipv4Text(const Ipv4& address) {
    return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' +
           std::to_string(address[2]) + '.' + std::to_string(address[3]);
}

std::optional<HostAndPort> SplitHostPort(std::string_view text, unsigned lowestPort) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.front() < '0' || digits.front() > '9') {
        return std::nullopt;
    }
    unsigned port = 0;
    const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || next != digits.data() + digits.size() || port < lowestPort ||
        port > 65535) {
        return std::nullopt;
    }
    return HostAndPort{std::string(text.substr(0, colon)), static_cast<uint16_t>(port)};
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    const std::optional<HostAndPort> split = SplitHostPort(text);
    const std::optional<Ipv4> address = split ? ParseIpv4(split->host) : std::nullopt;
    if (!address) {
        return std::nullopt;
    }
    return HostPort{*address, split->port};
}
