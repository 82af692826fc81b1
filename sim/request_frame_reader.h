#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim_fields.h"

// Bytes a request frame has around its payload: start byte, two length bytes, two CRC bytes.
inline constexpr size_t kRequestFrameOverhead = 5;

// Cuts request frames (0xF2, length, payload, CRC) out of a byte stream that may arrive in any
// pieces. Bytes that cannot start a good frame are skipped one at a time, so the reader finds
// the next frame after noise or a frame with a bad CRC.
class RequestFrameReader {
  public:
    // Appends the bytes and returns the payloads of the frames they completed, in order.
    std::vector<SimBytes> Feed(const uint8_t* bytes, size_t count);
    size_t Pending() const { return buffer_.size(); }
    size_t SkippedBytes() const { return skipped_; }

  private:
    SimBytes buffer_;
    size_t skipped_ = 0;
};
