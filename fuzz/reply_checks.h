#pragma once

// What every reply assembly promises, checked by the fuzz targets: a break aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "link_frame.h"

// The result r of an assembly that took `received` (`receivedCount` bytes) and gave `payload`
// of `length` bytes: a failure is a known code; an accepted reply is an ACK with a matching
// length and CRC, and its payload is the bytes 4..3+n of what was received.
inline void CheckAssembly(LinkResult r, const uint8_t* received, size_t receivedCount,
                          const uint8_t* payload, int length) {
    if (r < 0) {
        Check(r >= link_result::kLengthError);
        return;
    }
    Check(length >= 0 && length <= LINK_PAYLOAD_MAX);
    Check(static_cast<size_t>(r) == receivedCount && r >= length + 6);
    Check(received[0] == kStatusAck);
    Check(received[2] * 256 + received[3] == length);
    const uint16_t crc = ComputeCrc16(received + 1, static_cast<size_t>(length) + 3);
    Check(received[4 + length] == (crc & 0xFF) && received[5 + length] == (crc >> 8));
    Check(length == 0 || std::memcmp(payload, received + 4, static_cast<size_t>(length)) == 0);
}
