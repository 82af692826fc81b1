/*
 * Runs a request and its reply over UDP, with a fresh socket for each exchange. UdpFrame stages
 * the frame, and UdpExchange then sends it, again after a bad CRC, so staging must come first.
 * Datagrams go from NextDatagram through a callback into AssembleUdpReply, which judges the sender
 * and the content. One deadline, fixed at the start, bounds the waits of every attempt.
 */
#include "udp_transport.h"

#include <algorithm>

#include "link_frame.h"

UdpTransport::UdpTransport() = default;

void UdpTransport::SetEndpoint(const Ipv4& address, uint16_t port) {
    std::lock_guard lock(endpointLock_);
    // Address and port change under one lock, so a reader never gets the new address with the old
    // port.
    endpoint_ = {address, port};
}

UdpEndpoint UdpTransport::Endpoint() const {
    std::lock_guard lock(endpointLock_);
    return endpoint_;
}

LinkResult UdpTransport::UdpFrame(const uint8_t* payload, int n, int /*timeoutSeconds*/) {
    udpFrameBuffer.fill(0);
    // Zeroed before building, so a frame that cannot be built does not leave the length of the
    // previous one staged.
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
    // Copied once, so resends go to the same station even if the endpoint is set meanwhile.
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
        // Only a CRC mismatch is worth another send. Attempts 1 to 4 loop on it, and the fifth
        // returns it to the caller.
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
    return AssembleUdpReply(
        [&](uint8_t* at, int room, Ipv4* from) {
            return NextDatagram(socket, deadline, at, room, from);
        },
        endpoint.address, payloadOut, lengthOut);
}

LinkResult UdpTransport::NextDatagram(UdpSocket& socket,
                                      std::chrono::steady_clock::time_point deadline, uint8_t* at,
                                      int room, Ipv4* from) {
    for (;;) {
        int count = 0;
        // Reading comes before waiting, so a datagram already queued is taken even when the
        // deadline has passed or shutdown was raised.
        switch (socket.ReceiveFrom(at, room, &count, from)) {
            case UdpSocket::Receive::Datagram:
                return count;
            case UdpSocket::Receive::Error:
                return link_result::kTransportFail2;
            case UdpSocket::Receive::NothingWaiting:
                break;
        }
        switch (WaitReadable(socket.Fd(), shutdown_, deadline)) {
            case WaitResult::Readable:
                // Readable is only a hint: if the next read finds nothing after all, the loop
                // waits again for the time that is left.
                continue;
            case WaitResult::Failed:
                return link_result::kTransportFail2;
            case WaitResult::TimedOut:
            // A shutdown looks like a time-out to the caller.
            case WaitResult::Woken:
                return link_result::kTimeout;
        }
    }
}
