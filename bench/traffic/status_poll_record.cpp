/*
 * Builds one finished exchange record by sending a C10 request through an in-process simulated
 * bus: the result and reply come from that exchange, while the start time and the 3400 us round
 * trip are filled in by hand.
 */
#include "status_poll_record.h"

#include <algorithm>

#include "in_process_transport.h"
#include "sim_bus.h"

ExchangeRecord StatusPollRecord(int64_t startedMs) {
    SimBus bus;
    bus.AddStation(3480, 1);
    InProcessTransport transport(bus);
    const uint8_t request[] = {1, 'C', '1', '0'};
    ExchangeRecord record;
    record.startedMs = startedMs;
    record.roundTripUs = 3400;
    record.address = 1;
    record.requestLength = sizeof request;
    std::copy(std::begin(request), std::end(request), record.request.begin());
    uint8_t reply[256] = {};
    int length = 0;
    record.result = transport.Send(request, sizeof request, 1);
    if (record.result >= 0) {
        record.result = transport.Receive(reply, &length, 1);
    }
    record.replyLength = static_cast<uint8_t>(std::max(length, 0));
    // replyLength is not cut to kBytesKept; only the bytes copied are.
    std::copy_n(reply, std::min<int>(record.replyLength, ExchangeRecord::kBytesKept),
                record.reply.begin());
    return record;
}
