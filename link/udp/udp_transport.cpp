#include "udp_transport.h"

#include <algorithm>

#include "link_frame.h"

UdpTransport::UdpTransport() = default;

void UdpTransport::SetEndpoint(const Ipv4& address, uint16_t port) {
    std::lock_guard lock(endpointLock_);
    endpoint_ = {address, port};
}

UdpEndpoint UdpTransport::Endpoint() const {
    std::lock_guard lock(endpointLock_);
    return endpoint_;
}

LinkResult UdpTransport::UdpFrame(const uint8_t* payload, int n, int /*timeoutSeconds*/) {
    udpFrameBuffer.fill(0);
    udpFrameLength = 0;
    const LinkResult length = BuildFrame(payload, n, udpFrameBuffer.data());
    if (length < 0) {
        return length;
    }
    udpFrameLength = length;
    return length;
}

LinkResult UdpTransport::UdpExchange(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    // One budget for the whole exchange, resends included.
    const auto deadline =
        std::chrono::steady_clock::now() + second_.load() * std::max(timeoutSeconds, 0);
    const UdpEndpoint endpoint = Endpoint();

    UdpSocket socket;  // closed on every way out
    if (!socket.Valid() || !socket.BindAnyAddress(localPort_)) {
        return link_result::kUdpPortUnavailable;
    }
    if (!socket.SetNonBlocking()) {
        return link_result::kTransportFail3;
    }
    for (int attempts = 1;; ++attempts) {
        const LinkResult r = Attempt(socket, endpoint, deadline, payloadOut, lengthOut);
        if (r != link_result::kCrcError || attempts == kUdpCrcAttempts) {
            return r;
        }
    }
}

LinkResult UdpTransport::Attempt(UdpSocket& socket, const UdpEndpoint& endpoint,
                                 std::chrono::steady_clock::time_point deadline,
                                 uint8_t* payloadOut, int* lengthOut) {
    // Whether the datagram went out shows only in the reply.
    socket.SendTo(udpFrameBuffer.data(), udpFrameLength, endpoint.address, endpoint.port);
    int received = 0;
    return AssembleReply(
        [&](uint8_t* at, int room) {
            // An exchange receives into 256 bytes, whatever room the assembly offers.
            room = std::min(room, kUdpReceiveBufferSize - received);
            if (room <= 0) {
                return link_result::kLengthError;
            }
            const LinkResult k = ReadStep(socket, endpoint.address, deadline, at, room);
            if (k > 0) {
                received += k;
            }
            return k;
        },
        payloadOut, lengthOut);
}

LinkResult UdpTransport::ReadStep(UdpSocket& socket, const Ipv4& station,
                                  std::chrono::steady_clock::time_point deadline, uint8_t* at,
                                  int room) {
    for (;;) {
        int count = 0;
        Ipv4 from{};
        switch (socket.ReceiveFrom(at, room, &count, &from)) {
            case UdpSocket::Receive::Datagram:
                // Empty datagrams and those of anyone but the station are passed over.
                if (count > 0 && from == station) {
                    return count;
                }
                continue;
            case UdpSocket::Receive::Error:
                return link_result::kTransportFail2;
            case UdpSocket::Receive::NothingWaiting:
                break;
        }
        switch (WaitReadable(socket.Fd(), shutdown_, deadline)) {
            case WaitResult::Readable:
                continue;
            case WaitResult::Failed:
                return link_result::kTransportFail2;
            case WaitResult::TimedOut:
            case WaitResult::Woken:
                return link_result::kTimeout;
        }
    }
}
