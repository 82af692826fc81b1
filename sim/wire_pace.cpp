#include "wire_pace.h"

#include <algorithm>

std::chrono::microseconds WireTime(int baud, size_t bytes) {
    if (baud <= 0) {
        return std::chrono::microseconds(0);
    }
    // From the byte count each time, so that rounding does not add up over a long reply.
    const long long bits = static_cast<long long>(bytes) * kWireBitsPerByte;
    return std::chrono::microseconds((bits * 1'000'000 + baud / 2) / baud);
}

size_t PacedChunkBytes(int baud) {
    return static_cast<size_t>(std::max(1, baud / (kWireBitsPerByte * 1000)));
}

std::vector<PacedWrite> PlanPacedReply(const WirePace& pace, size_t requestBytes,
                                       const ReplyWire& wire) {
    std::vector<PacedWrite> writes;
    size_t sent = pace.countRequest ? requestBytes : 0;  // bytes on the line so far
    std::chrono::microseconds paused{0};
    for (const ReplyPiece& piece : wire) {
        paused += piece.pauseBefore;
        // Unpaced, each piece goes out whole after its pause.
        const size_t chunk =
            pace.Paced() ? PacedChunkBytes(pace.baud) : std::max<size_t>(piece.bytes.size(), 1);
        for (size_t at = 0; at < piece.bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, piece.bytes.size() - at);
            sent += n;
            PacedWrite write;
            write.due = paused + WireTime(pace.baud, sent);
            write.bytes.assign(piece.bytes.begin() + static_cast<long>(at),
                               piece.bytes.begin() + static_cast<long>(at + n));
            writes.push_back(std::move(write));
        }
    }
    return writes;
}
