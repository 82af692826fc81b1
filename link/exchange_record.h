#pragma once

#include <array>
#include <cstdint>

#include "link_result.h"
#include "transport.h"

// One exchange as the link saw it, for the traffic monitor. Small and fixed-size, so that taking
// it costs the exchange a copy and nothing else; texts are made only when shown.
struct ExchangeRecord {
    static constexpr int kBytesKept = 64;  // of the request and of the reply

    enum class Origin : uint8_t { Single, Range, File, Broadcast };

    int64_t startedMs = 0;  // wall clock, milliseconds since the epoch
    uint32_t roundTripUs = 0;
    LinkResult result = 0;
    TransportKind kind = TransportKind::Rs232;
    Origin origin = Origin::Single;
    // A frame that answered another request (one that had given up on it), dropped while this
    // request waited for its own; `reply` holds the dropped frame, `result` its byte count.
    bool stale = false;
    uint8_t address = 0;
    uint8_t requestLength = 0;  // payload bytes, address included; only the first kBytesKept kept
    uint8_t replyLength = 0;
    std::array<uint8_t, kBytesKept> request{};
    std::array<uint8_t, kBytesKept> reply{};
};

// Told of every exchange, on the thread that carried it out. Must return quickly.
class IExchangeObserver {
  public:
    virtual ~IExchangeObserver() = default;
    virtual void OnExchange(const ExchangeRecord& record) = 0;
};
