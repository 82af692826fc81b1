// Replies of the soldering stations 3310, 3420 and 3480.
#include <QString>

#include "decode_parts.h"
#include "model_table.h"
#include "reply_findings.h"

namespace {

// Index 0..2 of channel '1'..'3', or -1.
int ChannelOf(char sub, int channels) {
    // Characters below '1' give a negative number, so both bounds are needed. With two channels
    // '2' gives 1, while '3' gives -1 and is ignored by the callers.
    const int ch = sub - '1';
    return ch >= 0 && ch < channels ? ch : -1;
}

}  // namespace

void DecodeSolderingData(StationModel model, StationState& state, const ReplyReader& reply,
                         ReplyFindings& found) {
    StationRecord& r = state.record;
    const ModelSpec& spec = SpecOf(model);
    const char group = reply.Group();
    const char sub = reply.SubCode();

    switch (group) {
        case '0':
            if (sub == '0') {
                found.messages.push_back({QStringLiteral("reset factory success "), 5});
            }
            return;
        case '1':
            switch (sub) {
                case '0':
                    DecodeStatusReply(model, r, reply, found);
                    return;
                case 'A':
                    if (reply.Byte(0) == 0 || reply.Byte(0) == 1) {
                        r.language = reply.Byte(0);
                    }
                    return;
                case 'B':
                    for (int i = 0; i < 3; ++i) {
                        r.tempOffset[2 - i] = reply.SignedByte(i);
                    }
                    return;
                case 'C':
                    for (int i = 0; i < 3; ++i) {
                        r.shutdownDelay[2 - i] = reply.Byte(i);
                    }
                    return;
                case 'D':
                    for (int i = 0; i < 3; ++i) {
                        r.standbyDelay[2 - i] = reply.Byte(i);
                        r.standbyTemp[2 - i] = reply.Word(3 + 2 * i);
                    }
                    return;
                case 'F':
                    // Channel 2 first, shortcut 3 first.
                    for (int i = 0; i < 3; ++i) {
                        r.shortcutTemp[1][2 - i] = reply.Word(2 * i);
                        r.shortcutTemp[0][2 - i] = reply.Word(6 + 2 * i);
                    }
                    return;
                case 'J':
                    DecodeLimitsReadBack(r, reply);
                    return;
                default:
                    return;
            }
        case '4':
            if (sub == '3' && (reply.Byte(0) == '0' || reply.Byte(0) == '1')) {
                r.language = reply.Byte(0) - '0';
            }
            return;
        case '6':
            if (const int ch = ChannelOf(sub, 3); ch >= 0) {
                reply.SignedDigits2(0, r.tempOffset[ch]);
            }
            return;
        case '7':
            if (const int ch = ChannelOf(sub, 2); ch >= 0) {
                r.shutdownDelay[ch] = reply.Digits3(0);
            }
            return;
        case '9':
            if (const int ch = ChannelOf(sub, 2); ch >= 0) {
                r.standbyDelay[ch] = reply.Digits3(0);
                r.standbyTemp[ch] = reply.Digits3(3);
            }
            return;
        case 'B':
            if (const int ch = ChannelOf(sub, 2); ch >= 0) {
                for (int i = 0; i < 3; ++i) {
                    r.shortcutTemp[ch][2 - i] = reply.Digits3(3 * i);
                }
            }
            found.messages.push_back({QStringLiteral("set shortcut success "), spec.noticeSeconds});
            return;
        case 'C':
            if (const int ch = ChannelOf(sub, 2); ch >= 0) {
                r.tempUpper[ch] = reply.Digits3(0);
                r.tempLower[ch] = reply.Digits3(3);
            }
            if (spec.confirmsLimits) {
                found.messages.push_back(
                    {QStringLiteral("set tempe upper&lower success "), spec.noticeSeconds});
            }
            return;
        case 'F':
            if (sub == '1') {
                found.messages.push_back(
                    {QStringLiteral("save system parameter success"), spec.noticeSeconds});
            } else if (sub == '2') {
                found.messages.push_back(
                    {QStringLiteral("save function parameter success"), spec.noticeSeconds});
            }
            return;
        case 'S':
            if (sub == '1' || sub == '2') {
                DecodeIdentityText(state, reply);
            }
            return;
        default:
            return;
    }
}
