// Feeds arbitrary bytes to AssembleReply, split into read steps whose sizes come from the input.
//
// Input layout: byte 0 & 0x0F = number k of split sizes; the next k bytes are the sizes, used in
// turn and then repeated (0 = the read step fails with -2 there); the rest is the received stream.
// When the stream runs out the read step times out with -1, as a transport does.
// Byte 0 & 0x10 seals the stream: the CRC bytes after the payload its length field announces are
// set to the right value, so that accepted replies are reached too, not only rejected ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "link_frame.h"
#include "reply_checks.h"

namespace {

void Seal(std::vector<uint8_t>& stream) {
    if (stream.size() < 4) {
        return;
    }
    const size_t n = stream[2] * 256u + stream[3];
    if (n > LINK_PAYLOAD_MAX || stream.size() < n + 6) {
        return;
    }
    const uint16_t crc = ComputeCrc16(stream.data() + 1, n + 3);
    stream[4 + n] = static_cast<uint8_t>(crc & 0xFF);
    stream[5 + n] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<PiecedInput> input = ReadPiecedInput(data, size);
    if (!input) {
        return 0;
    }
    const std::vector<uint8_t>& splits = input->sizes;
    std::vector<uint8_t>& received = input->stream;
    if ((input->flags & 0x10) != 0) {
        Seal(received);
    }
    const uint8_t* stream = received.data();
    const size_t streamSize = received.size();

    size_t fed = 0;
    size_t call = 0;
    const ReadStep step = [&](uint8_t* at, int room) -> LinkResult {
        Check(at != nullptr && room > 0);
        size_t piece = streamSize - fed;
        if (!splits.empty()) {
            const uint8_t split = splits[call % splits.size()];
            if (split == 0) {
                ++call;
                return link_result::kTransportFail2;
            }
            piece = split;
        }
        ++call;
        if (fed >= streamSize) {
            return link_result::kTimeout;
        }
        piece = std::min({piece, streamSize - fed, static_cast<size_t>(room)});
        std::memcpy(at, stream + fed, piece);
        fed += piece;
        return static_cast<LinkResult>(piece);
    };

    // Exactly the room the interface promises, so that any overrun is caught.
    auto payload = std::make_unique<uint8_t[]>(LINK_PAYLOAD_MAX);
    int length = -1;
    const LinkResult r = AssembleReply(step, payload.get(), &length);

    CheckAssembly(r, stream, fed, payload.get(), length);
    return 0;
}
