#pragma once

#include "exchange_record.h"

// A "C10" exchange with the station at `address` and the given outcome (a result of 0 or more
// is an answered exchange).
inline ExchangeRecord Record(uint8_t address, LinkResult result, uint32_t roundTripUs,
                             int64_t startedMs = 1000) {
    ExchangeRecord r;
    r.address = address;
    r.result = result;
    r.roundTripUs = roundTripUs;
    r.startedMs = startedMs;
    r.requestLength = 4;
    r.request = {address, 'C', '1', '0'};
    return r;
}
