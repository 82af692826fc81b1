#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sim_faults.h"
#include "sim_fields.h"

// Bits a byte takes on the line at 8N1: start bit, eight data bits, stop bit.
inline constexpr int kWireBitsPerByte = 10;

// Pacing of a simulated serial line, so that a bus of many stations takes the round time a real
// one does. Off by default: replies go out at once.
struct WirePace {
    int baud = 0;               // 0: unpaced
    bool countRequest = false;  // the reply starts only once the request itself has crossed
    bool Paced() const { return baud > 0; }
};

// The time `bytes` take on the line at `baud`, to the nearest microsecond; zero when unpaced.
std::chrono::microseconds WireTime(int baud, size_t bytes);

// Bytes written at once when paced: about a millisecond of wire time, at least one byte.
size_t PacedChunkBytes(int baud);

// One write of a paced reply: `bytes` go out once `due` has passed since the request was
// complete.
struct PacedWrite {
    std::chrono::microseconds due{0};
    SimBytes bytes;
};

// Cuts what a station sends into writes of PacedChunkBytes at most, each due when its last byte
// would have crossed the line: after the request (when counted), every pause a fault puts
// before a piece and every byte before it.
std::vector<PacedWrite> PlanPacedReply(const WirePace& pace, size_t requestBytes,
                                       const ReplyWire& wire);
