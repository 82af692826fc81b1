#pragma once

// What the fuzz targets share: a broken promise aborts, so that libFuzzer reports the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// An input that feeds a stream in pieces: byte 0 holds flags (upper half) and the number k of
// piece sizes (lower half), the next k bytes are the sizes, the rest is the stream.
struct PiecedInput {
    uint8_t flags = 0;
    std::vector<uint8_t> sizes;
    std::vector<uint8_t> stream;
};

inline std::optional<PiecedInput> ReadPiecedInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return std::nullopt;
    }
    const size_t count = data[0] & 0x0F;
    if (size < 1 + count) {
        return std::nullopt;
    }
    return PiecedInput{static_cast<uint8_t>(data[0] & 0xF0),
                       std::vector<uint8_t>(data + 1, data + 1 + count),
                       std::vector<uint8_t>(data + 1 + count, data + size)};
}
