/*
 * Plays a serial line without a device. Send frames the payload, passes it through the frame
 * reader to the bus and queues the reply pieces; Receive lets AssembleReply draw them through
 * ReadStep. The queue and its position, piece_ and offset_, are reset at both ends, so no reply
 * reaches into the next exchange.
 */
#include "in_process_transport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "link_frame.h"

InProcessTransport::InProcessTransport(SimBus& bus, Sleeper sleeper)
    : bus_(bus), sleep_(std::move(sleeper)) {
    if (!sleep_) {
        sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    }
}

LinkResult InProcessTransport::Send(const uint8_t* payload, int n, int /*timeoutSeconds*/) {
    // Like a serial port: whatever was left of an earlier reply is dropped.
    pending_.clear();
    piece_ = 0;
    offset_ = 0;
    uint8_t frame[kFrameMaxSize];
    const LinkResult length = BuildFrame(payload, n, frame);
    if (length < 0) {
        return length;
    }
    for (const SimBytes& request : reader_.Feed(frame, static_cast<size_t>(length))) {
        ReplyWire wire = bus_.Exchange(request);
        pending_.insert(pending_.end(), wire.begin(), wire.end());
    }
    return length;
}

LinkResult InProcessTransport::ReadStep(uint8_t* at, int room, std::chrono::milliseconds timeout) {
    // An empty piece is passed over with its pause, since reading it would give a count of 0.
    while (piece_ < pending_.size() && pending_[piece_].bytes.empty()) {
        ++piece_;
    }
    if (piece_ >= pending_.size()) {
        sleep_(timeout);
        return link_result::kTimeout;
    }
    const ReplyPiece& piece = pending_[piece_];
    // The pause belongs to the start of a piece, so a piece read in several steps waits only once.
    if (offset_ == 0 && piece.pauseBefore.count() > 0) {
        // A pause of 3000 ms against a time-out of 2000 ms sleeps 2000 ms and reports a time-out.
        if (piece.pauseBefore > timeout) {
            sleep_(timeout);
            return link_result::kTimeout;
        }
        sleep_(piece.pauseBefore);
    }
    // A piece of 10 bytes read with room for 4 comes out as 4, 4 and 2. A step never joins two
    // pieces.
    const size_t count = std::min(static_cast<size_t>(room), piece.bytes.size() - offset_);
    std::memcpy(at, piece.bytes.data() + offset_, count);
    offset_ += count;
    if (offset_ == piece.bytes.size()) {
        ++piece_;
        offset_ = 0;
    }
    return static_cast<LinkResult>(count);
}

LinkResult InProcessTransport::Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    const std::chrono::milliseconds timeout(std::max(0, timeoutSeconds) * 1000);
    const LinkResult result = AssembleReply(
        [&](uint8_t* at, int room) { return ReadStep(at, room, timeout); }, payloadOut, lengthOut);
    // Drops what AssembleReply left unread, as after an error.
    pending_.clear();
    piece_ = 0;
    offset_ = 0;
    return result;
}
