// Feeds arbitrary bytes to the simulator's request reader in pieces whose sizes come from the
// input, and checks every frame it cuts against the stream it was given.
//
// Input layout: byte 0 & 0x0F = number k of piece sizes; the next k bytes are the sizes, used in
// turn and then repeated (0 counts as 1); the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "link_frame.h"
#include "request_frame_reader.h"

namespace {

// True when a well-formed request frame with this payload starts at stream[at].
bool IsFrameAt(const std::vector<uint8_t>& stream, size_t at, const SimBytes& payload) {
    const size_t n = payload.size();
    if (at + n + 5 > stream.size() || stream[at] != kFrameStart ||
        stream[at + 1] * 256u + stream[at + 2] != n) {
        return false;
    }
    if (!std::equal(payload.begin(), payload.end(), stream.begin() + static_cast<long>(at + 3))) {
        return false;
    }
    const uint16_t crc = ComputeCrc16(stream.data() + at, n + 3);
    return stream[at + 3 + n] == (crc & 0xFF) && stream[at + 4 + n] == (crc >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<PiecedInput> input = ReadPiecedInput(data, size);
    if (!input) {
        return 0;
    }
    const std::vector<uint8_t>& splits = input->sizes;
    const std::vector<uint8_t>& stream = input->stream;

    RequestFrameReader reader;
    size_t fed = 0;
    size_t call = 0;
    // Where the next frame may start: frames come out in stream order and never overlap.
    size_t searchFrom = 0;
    while (fed < stream.size()) {
        size_t piece = stream.size() - fed;
        if (!splits.empty()) {
            piece = std::min<size_t>(std::max<uint8_t>(splits[call++ % splits.size()], 1), piece);
        }
        const std::vector<SimBytes> frames = reader.Feed(stream.data() + fed, piece);
        fed += piece;
        for (const SimBytes& payload : frames) {
            Check(payload.size() <= static_cast<size_t>(LINK_PAYLOAD_MAX));
            size_t at = searchFrom;
            while (at < fed && !IsFrameAt(stream, at, payload)) {
                ++at;
            }
            Check(at < fed && at + payload.size() + 5 <= fed);
            searchFrom = at + payload.size() + 5;
        }
        Check(reader.Pending() <= fed - searchFrom);
    }
    return 0;
}
