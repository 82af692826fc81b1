#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A UDP port nobody holds now, for the local port of a test's exchanges. Taken below the
// kernel's ephemeral range, so that a simulator bound to port 0 meanwhile cannot get it, and
// from a spot that depends on the process, so that tests run side by side pick different ones.
inline uint16_t FreeUdpPort() {
    const int start = 20000 + static_cast<int>((getpid() * 37) % 10000);
    for (int offset = 0; offset < 10000; ++offset) {
        const uint16_t port = static_cast<uint16_t>(20000 + (start - 20000 + offset) % 10000);
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        close(fd);
        if (free) {
            return port;
        }
    }
    return 0;
}
