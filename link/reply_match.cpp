/*
 * Reduces a request to the three bytes its reply must repeat and checks payloads against them.
 */
#include "reply_match.h"

ReplyKey ReplyKeyOf(const uint8_t* request, int n) {
    ReplyKey key;
    if (request == nullptr || n <= 0) {
        return key;
    }
    key.address = request[0];
    // Byte 1 stays out of the key; a three-byte request sets the group and leaves the sub-code a
    // space.
    if (n > 2) {
        key.group = request[2];
    }
    if (n > 3) {
        key.subCode = request[3];
    }
    return key;
}

bool ReplyAnswers(const ReplyKey& key, const uint8_t* reply, int length) {
    if (reply == nullptr || length < 4) {
        return false;
    }
    const bool verdict = reply[1] == 'P' || reply[1] == 'N';
    return verdict && reply[0] == key.address && reply[2] == key.group && reply[3] == key.subCode;
}
