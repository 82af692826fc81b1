// Feeds arbitrary text to the connection doctor's reader of the kernel's UDP tables
// (/proc/net/udp and /proc/net/udp6) for a port taken from the first two bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "udp_socket_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint16_t port = static_cast<uint16_t>((data[0] << 8) | data[1]);
    const std::string_view table(reinterpret_cast<const char*>(data + 2), size - 2);
    for (const bool ipv6 : {false, true}) {
        const auto entries = UdpSocketsOnPort(table, port, ipv6);
        // Each entry comes from a line of its own.
        size_t lines = 1;
        for (const char c : table) {
            lines += c == '\n' ? 1 : 0;
        }
        Check(entries.size() <= lines);
    }
    return 0;
}
