#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "link_result.h"
#include "reply_match.h"

// CRC-16/MODBUS: width 16, polynomial 0x8005 (reflected 0xA001), init 0xFFFF,
// reflected in and out, no final XOR, check value 0x4B37 over "123456789".
uint16_t ComputeCrc16(const uint8_t* bytes, size_t count);

// Writes the request frame for an n-byte payload into frame, which must have room for
// kFrameMaxSize bytes: the whole buffer is cleared first.
// Returns n + 5, or -9 without writing when n exceeds LINK_PAYLOAD_MAX.
LinkResult BuildFrame(const uint8_t* payload, int n, uint8_t* frame);

// The transport's read step: appends the next received bytes at `at` (room for `room` bytes)
// and returns their count (> 0), or a negative LinkResult that ends the assembly unchanged.
using ReadStep = std::function<LinkResult(uint8_t* at, int room)>;

// Collects a reply through readStep, checks status, length and CRC. On success copies the
// payload (up to LINK_PAYLOAD_MAX bytes) to payloadOut, stores its length and returns the
// total number of bytes received (at least length + 6, trailing bytes included).
LinkResult AssembleReply(const ReadStep& readStep, uint8_t* payloadOut, int* lengthOut);

// The same for one request: an intact frame that does not answer `key` is handed to onStale
// and dropped, and the reading goes on for the awaited one. keepTrailing: bytes after a dropped
// frame start the next one (a byte stream); otherwise they are padding and go with it.
LinkResult AssembleAnswer(const ReadStep& readStep, const ReplyKey& key,
                          const StaleReplySink& onStale, bool keepTrailing, uint8_t* payloadOut,
                          int* lengthOut);

// Builds a complete reply (status, start, length, payload, CRC); used by stations and tests.
// Writes exactly n + 6 bytes. Returns the reply length, or -9 when the payload is too long.
LinkResult BuildReply(uint8_t status, const uint8_t* payload, int n, uint8_t* reply);
