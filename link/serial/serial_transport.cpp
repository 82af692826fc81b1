#include "serial_transport.h"

#include <algorithm>
#include <cstring>

SerialTransport::SerialTransport(ISerialPort& port, ErrorSink reportError)
    : port_(port), reportError_(std::move(reportError)) {}

LinkResult SerialTransport::SerialSend(const uint8_t* payload, int n, int /*timeoutSeconds*/) {
    uint8_t frame[1024];
    const LinkResult length = BuildFrame(payload, n, frame);
    if (length < 0) {
        return length;
    }
    {
        // Bytes left over from an earlier exchange must not be taken for the new reply.
        std::lock_guard lock(rxLock);
        rxLength = 0;
        rxEventSet = false;
        rxOverflowReported = false;
    }
    return port_.Write(frame, length);
}

int SerialTransport::OnSerialRx() {
    uint8_t local[kSerialReadChunk];
    const int k = port_.Read(local, kSerialReadChunk);
    if (k <= 0) {
        return 0;
    }
    bool overflow = false;
    {
        std::lock_guard lock(rxLock);
        const int fits = std::min(k, COMM_PACKET_MAX_SIZE - rxLength);
        std::memcpy(rxBuffer.data() + rxLength, local, static_cast<size_t>(fits));
        rxLength += fits;
        overflow = fits < k && !rxOverflowReported;
        rxOverflowReported = rxOverflowReported || fits < k;
        rxEventSet = true;
    }
    rxEvent.notify_all();
    if (overflow && reportError_) {
        reportError_(QStringLiteral(">COMM_PACKET_MAX_SIZE"));
    }
    return 0;
}

void SerialTransport::OnPortClosed() {
    { std::lock_guard lock(rxLock); }
    rxEvent.notify_all();
}

int SerialTransport::PendingLength() const {
    std::lock_guard lock(rxLock);
    return rxLength;
}

LinkResult SerialTransport::SerialReceive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    const auto bound = second_ * std::max(timeoutSeconds, 0);
    return AssembleReply([this, bound](uint8_t* at, int room) { return ReadStep(at, room, bound); },
                         payloadOut, lengthOut);
}

LinkResult SerialTransport::ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                          uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto bound = second_ * std::max(timeoutSeconds, 0);
    const auto deadline = Clock::now() + bound;
    bool staleSeen = false;
    // Each wait lasts the time-out as before; once a stale frame came, only what is left of it.
    const auto step = [&](uint8_t* at, int room) {
        if (!staleSeen) {
            return ReadStep(at, room, bound);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return ReadStep(at, room, std::max(left, std::chrono::milliseconds(0)));
    };
    const auto stale = [&](const uint8_t* payload, int length) {
        staleSeen = true;
        if (onStale) {
            onStale(payload, length);
        }
    };
    return AssembleAnswer(step, key, stale, true, payloadOut, lengthOut);
}

LinkResult SerialTransport::ReadStep(uint8_t* at, int room, std::chrono::milliseconds bound) {
    std::unique_lock lock(rxLock);
    for (;;) {
        // The lock is free while waiting; it is held only for the copy.
        rxEvent.wait_for(lock, bound, [this] { return rxEventSet || !port_.IsOpen(); });
        if (!rxEventSet) {
            // A port that went away fails the wait. One the console closed can bring no reply:
            // that is the time-out the exchange would have run into, without the wait.
            return port_.IsOpen() || !port_.WasLost() ? link_result::kTimeout
                                                      : link_result::kTransportFail2;
        }
        rxEventSet = false;
        const int taken = std::min(rxLength, room);
        std::memcpy(at, rxBuffer.data(), static_cast<size_t>(taken));
        rxLength = 0;
        rxOverflowReported = false;
        if (taken > 0) {
            return taken;
        }
    }
}
