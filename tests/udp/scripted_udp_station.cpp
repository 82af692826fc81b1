/*
 * Plays the station side of a UDP exchange on loopback, for tests that need exact control over
 * replies. A background thread records each datagram it receives, takes the oldest scripted answer
 * and sends it back after its pauses. The test thread adds answers and reads requests through a
 * shared mutex, while an atomic flag ends the loop. Script an answer before sending the request it
 * belongs to, because a request that finds the queue empty gets no reply.
 */
#include "scripted_udp_station.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

sockaddr_in Address(const Ipv4& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    std::memcpy(&a.sin_addr.s_addr, ip.data(), ip.size());
    return a;
}

}  // namespace

ScriptedUdpStation::ScriptedUdpStation() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = Address({127, 0, 0, 1}, 0);
    timeval slice{0, 20000};  // the thread looks at the stop flag this often
    // If a step fails, port_ stays 0, so Ok() is false and no thread starts.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) {
        return;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Run(); });
}

ScriptedUdpStation::~ScriptedUdpStation() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

void ScriptedUdpStation::Answer(std::vector<Datagram> datagrams) {
    std::lock_guard lock(lock_);
    answers_.push_back(std::move(datagrams));
}

std::vector<std::vector<uint8_t>> ScriptedUdpStation::Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

void ScriptedUdpStation::Run() {
    uint8_t buffer[2048];
    while (!stop_) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // A receive time-out also lands here, which is how the loop gets back to check stop_.
        if (n < 0) {
            continue;
        }
        std::vector<Datagram> answer;
        {
            // The lock is dropped before the pauses below, so Answer() and Requests() never wait
            // for a scripted delay.
            std::lock_guard lock(lock_);
            requests_.emplace_back(buffer, buffer + n);
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        for (const Datagram& d : answer) {
            std::this_thread::sleep_for(d.pauseBefore);
            // Each datagram leaves from a socket on its own loopback address.
            const int out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            // Port 0 picks a free port, so replies do not come from Port(); a client can match
            // them by address only.
            const sockaddr_in source = Address(d.from, 0);
            if (bind(out, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0) {
                sendto(out, d.bytes.data(), d.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), sizeof from);
            }
            close(out);
        }
    }
}
