// Feeds arbitrary bytes between a request and its reply to AssembleAnswer: stale frames, noise,
// frames of other stations, split into read steps whose sizes come from the input.
//
// Input layout as fuzz_reply_assembly (byte 0: flags and the number k of split sizes, then the
// k sizes), then the request's address, group and sub-code, then the received stream.
// Byte 0 & 0x10 seals every frame the stream holds back to back (right CRCs), so that matched
// and stale frames are reached, not only rejected ones; byte 0 & 0x20 keeps trailing bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "link_frame.h"
#include "reply_checks.h"
#include "reply_match.h"

namespace {

void SealAll(std::vector<uint8_t>& stream) {
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        const size_t n = stream[at + 2] * 256u + stream[at + 3];
        if (n > LINK_PAYLOAD_MAX || stream.size() < at + n + 6) {
            return;
        }
        const uint16_t crc = ComputeCrc16(stream.data() + at + 1, n + 3);
        stream[at + 4 + n] = static_cast<uint8_t>(crc & 0xFF);
        stream[at + 5 + n] = static_cast<uint8_t>(crc >> 8);
        at += n + 6;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<PiecedInput> input = ReadPiecedInput(data, size);
    if (!input || input->stream.size() < 3) {
        return 0;
    }
    const ReplyKey key{input->stream[0], input->stream[1], input->stream[2]};
    std::vector<uint8_t> received(input->stream.begin() + 3, input->stream.end());
    if ((input->flags & 0x10) != 0) {
        SealAll(received);
    }
    const bool keepTrailing = (input->flags & 0x20) != 0;
    const std::vector<uint8_t>& splits = input->sizes;

    size_t fed = 0;
    size_t call = 0;
    const ReadStep step = [&](uint8_t* at, int room) -> LinkResult {
        Check(at != nullptr && room > 0);
        size_t piece = received.size() - fed;
        if (!splits.empty()) {
            const uint8_t split = splits[call % splits.size()];
            ++call;
            if (split == 0) {
                return link_result::kTransportFail2;
            }
            piece = split;
        }
        if (fed >= received.size()) {
            return link_result::kTimeout;
        }
        piece = std::min({piece, received.size() - fed, static_cast<size_t>(room)});
        std::memcpy(at, received.data() + fed, piece);
        fed += piece;
        return static_cast<LinkResult>(piece);
    };

    size_t staleBytes = 0;
    const StaleReplySink onStale = [&](const uint8_t* payload, int length) {
        // A dropped frame is intact, answers something else, and came from the stream.
        Check(length >= 0 && length <= LINK_PAYLOAD_MAX);
        Check(!ReplyAnswers(key, payload, length));
        staleBytes += static_cast<size_t>(length) + 6;
        Check(staleBytes <= fed);
    };
    auto payload = std::make_unique<uint8_t[]>(LINK_PAYLOAD_MAX);
    int length = -1;
    const LinkResult r = AssembleAnswer(step, key, onStale, keepTrailing, payload.get(), &length);
    if (r < 0) {
        Check(r >= link_result::kLengthError);
        return 0;
    }
    // What is taken answers the request and is an intact frame at the end of what was read.
    Check(ReplyAnswers(key, payload.get(), length));
    Check(length >= 0 && length <= LINK_PAYLOAD_MAX && static_cast<size_t>(r) <= fed);
    const uint8_t* frame = received.data() + fed - static_cast<size_t>(r);
    CheckAssembly(r, frame, static_cast<size_t>(r), payload.get(), length);
    return 0;
}
