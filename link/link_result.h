#pragma once

#include <cstdint>

// Signed result of every link operation: a byte count (>= 0) or one of these codes.
using LinkResult = int32_t;

namespace link_result {
inline constexpr LinkResult kTimeout = -1;         // no complete reply in time; unserved interface
inline constexpr LinkResult kTransportFail2 = -2;  // transport failure
inline constexpr LinkResult kTransportFail3 = -3;  // transport failure
inline constexpr LinkResult kTransportFail4 = -4;  // transport failure
inline constexpr LinkResult kCrcError = -5;
inline constexpr LinkResult kNak = -6;
inline constexpr LinkResult kBusy = -7;
inline constexpr LinkResult kBadStatus = -8;
inline constexpr LinkResult kLengthError = -9;
inline constexpr LinkResult kUdpPortUnavailable = -31;
}  // namespace link_result

// Wire constants of the frame.
inline constexpr int LINK_PAYLOAD_MAX = 195;
inline constexpr uint8_t kFrameStart = 0xF2;
inline constexpr uint8_t kStatusAck = 0x06;
inline constexpr uint8_t kStatusNak = 0x15;
inline constexpr uint8_t kStatusBusy = 0x55;
// Largest reply: status byte + start + 2 length bytes + payload + 2 CRC bytes.
inline constexpr int kReplyMaxSize = LINK_PAYLOAD_MAX + 6;
inline constexpr int kFrameMaxSize = LINK_PAYLOAD_MAX + 5;
// Room a receive buffer must have: the largest reply with the padding of its last USB report.
inline constexpr int kReceiveBufferMin = 256;
