#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "link_result.h"
#include "transport.h"

// The record the console shares with the link worker. The console writes the request fields
// under requestLock and then posts a request kind; the worker takes its own copy of them when
// the request is posted, so that quick submissions are each carried out with their own bytes.
struct LinkRequest {
    std::mutex requestLock;
    uint8_t stationAddress = 0;
    uint8_t endAddress = 0;  // 0: no range
    int32_t timeoutSeconds = 1;
    std::array<uint8_t, LINK_PAYLOAD_MAX> requestBytes{};
    int32_t requestLength = 0;
    int32_t sendDelayMs = 100;
    TransportKind transportKind = TransportKind::Rs232;

    std::mutex replyLock;
    std::array<uint8_t, LINK_PAYLOAD_MAX> replyBytes{};
    int32_t replyLength = 0;
};

// The request fields as one posted request carries them.
struct LinkRequestCopy {
    uint8_t stationAddress = 0;
    uint8_t endAddress = 0;
    int32_t timeoutSeconds = 1;
    std::array<uint8_t, LINK_PAYLOAD_MAX> requestBytes{};
    int32_t requestLength = 0;
    int32_t sendDelayMs = 100;
    TransportKind transportKind = TransportKind::Rs232;
};

// Writes one single exchange's request under the request lock: the address byte, then the
// command text (ASCII: the low 8 bits of each character). A text that does not fit a payload is
// refused, never cut short, and nothing is written.
template <typename Text>
bool WriteSingleRequest(LinkRequest& request, TransportKind kind, uint8_t address, const Text& text,
                        int32_t timeoutSeconds) {
    const size_t length = static_cast<size_t>(text.size());
    if (length + 1 > request.requestBytes.size()) {
        return false;
    }
    std::lock_guard lock(request.requestLock);
    request.transportKind = kind;
    request.stationAddress = address;
    request.endAddress = 0;
    request.timeoutSeconds = timeoutSeconds;
    request.requestBytes.fill(0);
    request.requestBytes[0] = address;
    for (size_t i = 0; i < length; ++i) {
        request.requestBytes[i + 1] = static_cast<uint8_t>(text[i].unicode() & 0xFF);
    }
    request.requestLength = static_cast<int32_t>(length) + 1;
    return true;
}
