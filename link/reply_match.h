#pragma once

#include <cstdint>
#include <functional>

// What a reply must repeat to answer a request: the station's address and the command's code
// (the two characters after the leading 'C', the group and sub-code the decoding reads).
struct ReplyKey {
    uint8_t address = 0;
    uint8_t group = ' ';
    uint8_t subCode = ' ';
};

// The key of a request payload (address byte, then the command text). A text too short to name
// the code is answered by its padding with spaces, as the station repeats it.
ReplyKey ReplyKeyOf(const uint8_t* request, int n);

// True when the reply payload (address, 'P' or 'N', group, sub-code, ...) answers the request
// of `key`. A refusal answers like an acceptance; anything shorter than four bytes answers
// nothing.
bool ReplyAnswers(const ReplyKey& key, const uint8_t* reply, int length);

// Told of each complete, intact frame that answers another request; it is dropped after.
using StaleReplySink = std::function<void(const uint8_t* payload, int length)>;
