/*
 * Builds the payloads that answer a command, before any framing. An accepted reply reads its flags
 * from the station state at the moment of encoding, so the command must have taken effect first; a
 * refused one carries no state.
 */
#include "sim_reply.h"

namespace {

void PutHeader(SimBytes& out, int address, char verdict, std::string_view command) {
    PutByte(out, address);
    out.push_back(static_cast<uint8_t>(verdict));
    // Starts at 1 to skip the first character: "C410" is echoed as "41", and a lone "C" as two
    // spaces.
    for (size_t i = 1; i <= 2; ++i) {
        out.push_back(static_cast<uint8_t>(i < command.size() ? command[i] : ' '));
    }
}

}  // namespace

SimStatusFlags StatusFlagsOf(const SimStationState& state) {
    SimStatusFlags f;
    if (state.penOn) {
        f.a |= 0x01;
    }
    if (state.suctionGunOn) {
        f.a |= 0x04;
    }
    if (state.unit == kSimFahrenheit) {
        f.b |= 0x01;
    }
    for (int c = 0; c < kSimChannelCount; ++c) {
        const SimChannel& ch = state.channels[static_cast<size_t>(c)];
        if (ch.on) {
            // The last channel, c = 2, reaches 0x08 here and 0x40 below, so bit 7 stays free for
            // the tone.
            f.b |= static_cast<uint8_t>(0x02 << c);
        }
        if (ch.locked) {
            f.b |= static_cast<uint8_t>(0x10 << c);
        }
    }
    if (state.keypadToneOff) {
        f.b |= 0x80;
    }
    // Tools 3 and 5 give 0x53.
    f.tool = static_cast<uint8_t>((state.channels[0].tool & 0x0F) |
                                  ((state.channels[1].tool & 0x0F) << 4));
    return f;
}

SimBytes EncodeAccepted(int address, std::string_view command, const SimStationState& state,
                        const SimBytes& data) {
    SimBytes out;
    PutHeader(out, address, 'P', command);
    const SimStatusFlags f = StatusFlagsOf(state);
    out.push_back(f.a);
    out.push_back(f.b);
    out.push_back(f.tool);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

SimBytes EncodeRefused(int address, std::string_view command, std::string_view errorCode) {
    SimBytes out;
    PutHeader(out, address, 'N', command);
    PutChars(out, errorCode.substr(0, 2));
    return out;
}
