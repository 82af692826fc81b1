/*
 * Finds in the text of the kernel's UDP socket table the sockets that occupy a port for IPv4.
 * UdpSocketsOnPort takes the table line by line, splits each with Fields, converts the columns
 * with Number and skips lines that do not parse. The pieces are views into the caller's text, so
 * nothing is copied until the numbers land in an entry.
 */
#include "udp_socket_table.h"

#include <charconv>
#include <string>

namespace {

// A run of blanks counts as one separator, so the padding of the columns yields no empty fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

// The whole text must be a number that fits T: "1D4C" in base 16 gives 7500, while trailing
// characters or an overflow are refused.
template <typename T>
bool Number(std::string_view text, int base, T* value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *value, base);
    return error == std::errc() && stop == end && !text.empty();
}

// IPv6 in the table's hexadecimal: 32 digits; :: or ::ffff:a.b.c.d collide with an IPv4 bind.
bool CollidesWithIpv4(std::string_view address) {
    if (address.size() != 32) {
        return false;
    }
    const std::string_view head = address.substr(0, 16);
    const std::string_view word = address.substr(16, 8);
    // The kernel prints each 32-bit word in host byte order, so the ffff mark reads FFFF0000 on
    // little-endian machines and 0000FFFF on big-endian ones.
    return head == "0000000000000000" &&
           (address.substr(16) == "0000000000000000" || word == "FFFF0000" || word == "ffff0000" ||
            word == "0000FFFF" || word == "0000ffff");
}

}  // namespace

std::vector<UdpTableEntry> UdpSocketsOnPort(std::string_view table, uint16_t port, bool ipv6) {
    std::vector<UdpTableEntry> entries;
    while (!table.empty()) {
        const size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        const std::vector<std::string_view> fields = Fields(line);
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10) {
            continue;
        }
        const std::string_view local = fields[1];
        const size_t colon = local.find(':');
        uint16_t localPort = 0;
        UdpTableEntry entry;
        // This also drops the heading line, whose "local_address" has no colon.
        if (colon == std::string_view::npos || !Number(local.substr(colon + 1), 16, &localPort) ||
            !Number(fields[7], 10, &entry.uid) || !Number(fields[9], 10, &entry.inode)) {
            continue;
        }
        const std::string_view address = local.substr(0, colon);
        if (localPort != port || (ipv6 ? !CollidesWithIpv4(address) : address.size() != 8)) {
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}
