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
