#pragma once

#include <cstdint>
#include <functional>

#include "ipv4.h"
#include "link_result.h"
#include "reply_match.h"

// The room an exchange receives a reply into.
inline constexpr int kUdpReceiveBufferSize = kReceiveBufferMin;

// Waits for the next datagram of an exchange and takes at most `room` bytes of it into `at` (the
// rest is lost, as UDP does). Returns their count (0 for an empty datagram) and stores the sender,
// or returns a negative LinkResult (-1 time-out, -2 receive error) when none came.
using DatagramRead = std::function<LinkResult(uint8_t* at, int room, Ipv4* from)>;

// Assembles one reply from the datagrams an exchange receives. Only non-empty datagrams from the
// station count; the whole reply must fit the exchange's 256-byte receive buffer. Results as
// AssembleReply.
LinkResult AssembleUdpReply(const DatagramRead& nextDatagram, const Ipv4& station,
                            uint8_t* payloadOut, int* lengthOut);

// The same for one request: an intact reply from the station that does not answer `key` goes
// to onStale and is dropped, and the wait goes on for the awaited one with the whole buffer.
LinkResult AssembleUdpAnswer(const DatagramRead& nextDatagram, const Ipv4& station,
                             const ReplyKey& key, const StaleReplySink& onStale,
                             uint8_t* payloadOut, int* lengthOut);
