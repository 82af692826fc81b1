#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

// For the message line; seconds 0 keeps the text until replaced.
struct ReplyMessage {
    QString text;
    int seconds = 0;
};

// One status sample of channels 1..3, for the recorder and the live curve.
struct StatusSample {
    uint16_t ch1 = 0;
    uint16_t ch2 = 0;
    uint16_t ch3 = 0;
};

// What decoding one reply found beyond the station state: whoever holds a console shows and
// records it; a window-less program takes what it needs.
struct ReplyFindings {
    std::vector<ReplyMessage> messages;
    std::vector<StatusSample> samples;
    // The station's unit differs from the one the state last saw.
    std::optional<int> unitChange;
    // Commands to read next, queued into the state's command sequence by QueueFollowUps.
    std::vector<QString> followUps;

    // The last message's text, empty when there is none.
    QString LastMessage() const { return messages.empty() ? QString() : messages.back().text; }
};
