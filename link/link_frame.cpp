#include "link_frame.h"

#include <array>
#include <cstring>

namespace {

// The two standard Modbus byte tables, derived from the reflected polynomial.
struct CrcTables {
    std::array<uint8_t, 256> high{};
    std::array<uint8_t, 256> low{};
};

constexpr CrcTables MakeTables() {
    CrcTables t;
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        }
        // Table lookup runs with the two result bytes swapped, so the "high" table holds the
        // low-order byte of the reflected CRC and vice versa.
        t.high[i] = static_cast<uint8_t>(crc & 0xFF);
        t.low[i] = static_cast<uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kTables = MakeTables();

}  // namespace

uint16_t ComputeCrc16(const uint8_t* bytes, size_t count) {
    uint8_t hi = 0xFF;
    uint8_t lo = 0xFF;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t index = hi ^ bytes[i];
        hi = kTables.high[index] ^ lo;
        lo = kTables.low[index];
    }
    // hi is the low-order byte of the CRC value: it goes on the wire first.
    return static_cast<uint16_t>((lo << 8) | hi);
}

LinkResult BuildFrame(const uint8_t* payload, int n, uint8_t* frame) {
    if (n < 0 || n > LINK_PAYLOAD_MAX) {
        return link_result::kLengthError;
    }
    std::memset(frame, 0, kFrameMaxSize);
    frame[0] = kFrameStart;
    frame[1] = static_cast<uint8_t>(n >> 8);
    frame[2] = static_cast<uint8_t>(n & 0xFF);
    if (n > 0) {
        std::memcpy(frame + 3, payload, static_cast<size_t>(n));
    }
    const uint16_t crc = ComputeCrc16(frame, static_cast<size_t>(n) + 3);
    frame[3 + n] = static_cast<uint8_t>(crc & 0xFF);
    frame[4 + n] = static_cast<uint8_t>(crc >> 8);
    return n + 5;
}

LinkResult BuildReply(uint8_t status, const uint8_t* payload, int n, uint8_t* reply) {
    uint8_t frame[kFrameMaxSize];
    const LinkResult r = BuildFrame(payload, n, frame);
    if (r < 0) {
        return r;
    }
    reply[0] = status;
    std::memcpy(reply + 1, frame, static_cast<size_t>(r));
    return r + 1;
}

namespace {

// The assembly of AssembleReply and AssembleAnswer. Without a key the first intact frame is
// the reply; with one, frames that answer another request go to onStale and the reading goes on.
LinkResult Assemble(const ReadStep& readStep, const ReplyKey* key, const StaleReplySink& onStale,
                    bool keepTrailing, uint8_t* payloadOut, int* lengthOut) {
    // Big enough for the largest reply plus the padding of a 64-byte USB report and more.
    std::array<uint8_t, 1024> buffer{};
    int received = 0;
    for (;;) {
        int n = -1;
        // A frame complete in what is held already needs no further read.
        for (;;) {
            if (received > 0) {
                switch (buffer[0]) {
                    case kStatusAck:
                        break;
                    case kStatusNak:
                        return link_result::kNak;
                    case kStatusBusy:
                        return link_result::kBusy;
                    default:
                        return link_result::kBadStatus;
                }
                if (received >= 4) {
                    n = buffer[2] * 256 + buffer[3];
                    if (n > LINK_PAYLOAD_MAX) {
                        return link_result::kLengthError;
                    }
                    if (received >= n + 6) {
                        break;
                    }
                }
            }
            const int room = static_cast<int>(buffer.size()) - received;
            if (room <= 0) {
                // Cannot happen for a sane length field; treat an endless stream as a length error.
                return link_result::kLengthError;
            }
            const LinkResult step = readStep(buffer.data() + received, room);
            if (step < 0) {
                return step;
            }
            received += step > room ? room : step;
        }
        const uint16_t crc = ComputeCrc16(buffer.data() + 1, static_cast<size_t>(n) + 3);
        if (buffer[4 + n] != (crc & 0xFF) || buffer[5 + n] != (crc >> 8)) {
            return link_result::kCrcError;
        }
        if (key == nullptr || ReplyAnswers(*key, buffer.data() + 4, n)) {
            if (n > 0) {
                std::memcpy(payloadOut, buffer.data() + 4, static_cast<size_t>(n));
            }
            *lengthOut = n;
            return received;
        }
        if (onStale) {
            onStale(buffer.data() + 4, n);
        }
        // What came after the stale frame may be the start of the awaited one.
        const int rest = keepTrailing ? received - (n + 6) : 0;
        if (rest > 0) {
            std::memmove(buffer.data(), buffer.data() + n + 6, static_cast<size_t>(rest));
        }
        received = rest;
    }
}

}  // namespace

LinkResult AssembleReply(const ReadStep& readStep, uint8_t* payloadOut, int* lengthOut) {
    return Assemble(readStep, nullptr, {}, false, payloadOut, lengthOut);
}

LinkResult AssembleAnswer(const ReadStep& readStep, const ReplyKey& key,
                          const StaleReplySink& onStale, bool keepTrailing, uint8_t* payloadOut,
                          int* lengthOut) {
    return Assemble(readStep, &key, onStale, keepTrailing, payloadOut, lengthOut);
}
