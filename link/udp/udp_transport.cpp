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

LinkResult UdpTransport::UdpExchange(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds,
                                     const ReplyKey* key, const StaleReplySink& onStale) {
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
        const LinkResult r =
            Attempt(socket, endpoint, deadline, key, onStale, payloadOut, lengthOut);
        if (r != link_result::kCrcError || attempts == kUdpCrcAttempts) {
            return r;
        }
    }
}

LinkResult UdpTransport::Attempt(UdpSocket& socket, const UdpEndpoint& endpoint,
                                 std::chrono::steady_clock::time_point deadline,
                                 const ReplyKey* key, const StaleReplySink& onStale,
                                 uint8_t* payloadOut, int* lengthOut) {
    DiscardWaiting(socket);
    // Whether the datagram went out shows only in the reply.
    socket.SendTo(udpFrameBuffer.data(), udpFrameLength, endpoint.address, endpoint.port);
    const DatagramRead next = [&](uint8_t* at, int room, Ipv4* from) {
        return NextDatagram(socket, deadline, at, room, from);
    };
    if (key == nullptr) {
        return AssembleUdpReply(next, endpoint.address, payloadOut, lengthOut);
    }
    return AssembleUdpAnswer(next, endpoint.address, *key, onStale, payloadOut, lengthOut);
}

void UdpTransport::DiscardWaiting(UdpSocket& socket) {
    // Bounded, so that a flood cannot hold the exchange here.
    constexpr int kMostDiscarded = 64;
    std::array<uint8_t, kUdpReceiveBufferSize> scrap{};
    for (int i = 0; i < kMostDiscarded; ++i) {
        int count = 0;
        Ipv4 from{};
        if (socket.ReceiveFrom(scrap.data(), static_cast<int>(scrap.size()), &count, &from) !=
            UdpSocket::Receive::Datagram) {
            return;
        }
    }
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
