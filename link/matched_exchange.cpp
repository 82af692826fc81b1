/*
 * Runs one request and its reply over a transport and turns what happened into records for an
 * observer. The send comes first; once it succeeds, a key taken from the request selects the
 * answer, and frames the transport rejects meanwhile are counted and reported through a callback.
 * The closing record is built last, from the same outcome the caller gets back.
 */
#include "matched_exchange.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

int64_t WallMs(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

ExchangeRecord RecordOf(TransportKind kind, ExchangeRecord::Origin origin, const uint8_t* request,
                        int n) {
    ExchangeRecord record;
    record.kind = kind;
    record.origin = origin;
    record.address = n > 0 ? request[0] : 0;
    // The length is bounded to 255 before it is narrowed to a byte, so 300 is recorded as 255
    // instead of wrapping to 44. It may exceed the bytes stored below, which end at kBytesKept.
    record.requestLength = static_cast<uint8_t>(std::clamp(n, 0, 255));
    std::copy_n(request, std::clamp(n, 0, ExchangeRecord::kBytesKept), record.request.begin());
    return record;
}

void KeepReply(ExchangeRecord& record, const uint8_t* reply, int length) {
    const int kept = std::clamp(length, 0, LINK_PAYLOAD_MAX);
    record.replyLength = static_cast<uint8_t>(kept);
    std::copy_n(reply, std::min(kept, ExchangeRecord::kBytesKept), record.reply.begin());
}

}  // namespace

ExchangeOutcome RunMatchedExchange(ITransport& transport, TransportKind kind,
                                   const uint8_t* request, int n, int sendTimeoutSeconds,
                                   int receiveTimeoutSeconds, ExchangeRecord::Origin origin,
                                   IExchangeObserver* observer, uint8_t* replyOut) {
    // The round trip is measured on the steady clock, because the wall clock may be set during the
    // exchange; the wall clock only dates the record.
    const auto started = std::chrono::steady_clock::now();
    const auto startedWall = std::chrono::system_clock::now();
    ExchangeOutcome outcome;
    outcome.result = transport.Send(request, n, sendTimeoutSeconds);
    outcome.sendFailed = outcome.result < 0;
    if (!outcome.sendFailed) {
        const ReplyKey key = ReplyKeyOf(request, n);
        const StaleReplySink onStale = [&](const uint8_t* payload, int length) {
            ++outcome.staleFrames;
            if (observer == nullptr) {
                return;
            }
            ExchangeRecord record = RecordOf(kind, origin, request, n);
            const auto now = std::chrono::system_clock::now();
            record.startedMs = WallMs(now);
            record.stale = true;
            record.result = length + 6;
            KeepReply(record, payload, length);
            observer->OnExchange(record);
        };
        int length = 0;
        outcome.result =
            transport.ReceiveAnswer(key, onStale, replyOut, &length, receiveTimeoutSeconds);
        // A failed receive leaves the length at 0, as a failed send does, so KeepReply copies
        // nothing from a replyOut that may never have been filled.
        outcome.length = outcome.result < 0 ? 0 : std::clamp(length, 0, LINK_PAYLOAD_MAX);
    }
    if (observer != nullptr) {
        ExchangeRecord record = RecordOf(kind, origin, request, n);
        record.startedMs = WallMs(startedWall);
        record.roundTripUs =
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count());
        record.result = outcome.result;
        KeepReply(record, replyOut, outcome.length);
        observer->OnExchange(record);
    }
    return outcome;
}
