// Replies of the hot-air station 7640.
#include <QString>

#include "curve_calls.h"
#include "decode_parts.h"
#include "reply_findings.h"

namespace {

constexpr int kHotAir = 2;  // record index of channel 3
constexpr int kSeconds = 5;

// These groups address an output; only the hot air counts on this model.
bool NeedsHotAirSubCode(char group) {
    return group == '2' || group == '3' || group == '6' || group == 'A' || group == 'B' ||
           group == 'C';
}

}  // namespace

void DecodeHotAirData(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                      CurveCalls& curve) {
    StationRecord& r = state.record;
    const char group = reply.Group();
    const char sub = reply.SubCode();
    if (NeedsHotAirSubCode(group) && sub != '3') {
        return;
    }

    switch (group) {
        case '0':
            if (sub == '0') {
                found.messages.push_back({QStringLiteral("reset factory success "), kSeconds});
            }
            return;
        case '1':
            switch (sub) {
                case '0':
                    DecodeStatusReply(StationModel::Ri7640, r, reply, found);
                    return;
                case 'A':
                    if (reply.Byte(0) == 0 || reply.Byte(0) == 1) {
                        r.language = reply.Byte(0);
                    }
                    return;
                case 'B':
                    r.tempOffset[kHotAir] = reply.SignedByte(0);
                    return;
                case 'E':
                    for (int i = 0; i < 3; ++i) {
                        r.hotShortcutAir[2 - i] = reply.Byte(i);
                        r.hotShortcutTemp[2 - i] = reply.Word(3 + 2 * i);
                    }
                    return;
                case 'G':
                    r.workTime = reply.Word(0);
                    return;
                case 'H':
                    DecodeRunProgress(state, reply, found, curve);
                    return;
                case 'J':
                    DecodeLimitsReadBack(r, reply);
                    return;
                default:
                    return;
            }
        case '2':
            r.runTimes.fill(0);
            r.runTemps.fill(0);
            found.messages.push_back({QStringLiteral("run ..."), kSeconds});
            return;
        case '3':
            found.messages.push_back({QStringLiteral("stop ..."), kSeconds});
            return;
        case '4':
            if (sub == '3' && (reply.Byte(0) == '0' || reply.Byte(0) == '1')) {
                r.language = reply.Byte(0) - '0';
            } else if (sub == '4') {
                curve.DrawGrid();
                curve.Invalidate();
            }
            return;
        case '6':
            reply.SignedDigits2(0, r.tempOffset[kHotAir]);
            return;
        case 'A':
            r.workTime = reply.Digits3(0);
            return;
        case 'B':
            for (int i = 0; i < 3; ++i) {
                r.hotShortcutAir[2 - i] = reply.Digits2(2 * i);
                r.hotShortcutTemp[2 - i] = reply.Digits3(6 + 3 * i);
            }
            found.messages.push_back({QStringLiteral("set shortcut success "), kSeconds});
            return;
        case 'C':
            r.tempUpper[kHotAir] = reply.Digits3(0);
            r.tempLower[kHotAir] = reply.Digits3(3);
            return;
        case 'D':
            if (sub == '2') {
                DecodeProfileData(state, reply, found, curve);
            }
            return;
        case 'E':
            if (sub == '1') {
                AcceptProfileWrite(state);
            }
            return;
        case 'F':
            if (sub == '1') {
                found.messages.push_back(
                    {QStringLiteral("save system parameter success"), kSeconds});
            } else if (sub == '2') {
                found.messages.push_back(
                    {QStringLiteral("save function parameter success"), kSeconds});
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
