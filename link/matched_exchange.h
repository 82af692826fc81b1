#pragma once

#include <cstdint>

#include "exchange_record.h"
#include "transport.h"

// How one exchange went.
struct ExchangeOutcome {
    LinkResult result = 0;  // bytes received, or the failure
    int length = 0;         // of the reply payload; 0 on failure
    bool sendFailed = false;
    int staleFrames = 0;  // frames that answered another request, dropped meanwhile
};

// The one exchange every link user runs: sends the request payload (address byte, then the
// command text), then waits for the reply that answers it (its address and code); frames that
// answer another request are dropped, each told to the observer as a stale reply. Then the
// exchange itself is told to the observer. The reply payload goes to replyOut, which has room
// for LINK_PAYLOAD_MAX bytes.
ExchangeOutcome RunMatchedExchange(ITransport& transport, TransportKind kind,
                                   const uint8_t* request, int n, int sendTimeoutSeconds,
                                   int receiveTimeoutSeconds, ExchangeRecord::Origin origin,
                                   IExchangeObserver* observer, uint8_t* replyOut);
