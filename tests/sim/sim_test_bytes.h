/*
 * Turns readable text into byte vectors and runs simulated replies through the link's own reply
 * assembly, so that tests compare payloads instead of raw frames. Request builds what goes in,
 * PayloadOf joins the pieces that come out and strips the framing, and Bytes spells the expected
 * result. The pauses between pieces are dropped on the way, so timing has to be checked elsewhere.
 */
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "link_frame.h"
#include "sim_faults.h"

// "01 'P1J' 00 00 11 01E0 0096": hex digits in pairs, quoted text as its characters.
inline SimBytes Bytes(const std::string& text) {
    SimBytes out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            out.insert(out.end(), text.begin() + static_cast<long>(i) + 1,
                       text.begin() + static_cast<long>(end));
            i = end + 1;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            // Two digits make one byte, so 01E0 gives 0x01 and then 0xE0: words are written high
            // byte first.
            out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

inline SimBytes Joined(const ReplyWire& wire) {
    SimBytes all;
    for (const ReplyPiece& p : wire) {
        all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    }
    return all;
}

// Checks the reply frame with the link's own assembly and returns its payload.
inline SimBytes PayloadOf(const ReplyWire& wire) {
    const SimBytes all = Joined(wire);
    size_t at = 0;
    ReadStep step = [&](uint8_t* to, int room) -> LinkResult {
        if (at >= all.size()) {
            // Running out of bytes looks like a silent line, so an empty or short wire ends in a
            // failed expectation and an empty payload.
            return link_result::kTimeout;
        }
        const size_t n = std::min(all.size() - at, static_cast<size_t>(room));
        std::memcpy(to, all.data() + at, n);
        at += n;
        return static_cast<LinkResult>(n);
    };
    uint8_t payload[LINK_PAYLOAD_MAX];
    int length = -1;
    const LinkResult r = AssembleReply(step, payload, &length);
    EXPECT_GT(r, 0) << "reply did not assemble";
    if (r <= 0) {
        return {};
    }
    return SimBytes(payload, payload + length);
}

inline SimBytes Request(int address, const std::string& text) {
    SimBytes payload{static_cast<uint8_t>(address)};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}
