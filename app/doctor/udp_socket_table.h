#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A socket of the kernel's UDP table (/proc/net/udp, /proc/net/udp6) that is bound to a port.
struct UdpTableEntry {
    uint32_t uid = 0;    // its owner
    uint64_t inode = 0;  // matches "socket:[inode]" among a process's open files
};

// The sockets of a table bound to a local port that an IPv4 bind of that port on every address
// collides with: every IPv4 one; of IPv6 ones those on every address or on a mapped IPv4
// address. The heading and lines that do not parse are skipped.
std::vector<UdpTableEntry> UdpSocketsOnPort(std::string_view table, uint16_t port, bool ipv6);
