#include "decoding.h"

#include <QString>

#include "curve_calls.h"
#include "decode_parts.h"
#include "profile_series.h"
#include "reply_tables.h"

// In flags B, bit 0 is the unit, bits 1 to 3 switch and bits 4 to 6 lock channels 1 to 3, and bit
// 7 is the tone. The value 0x13 thus means unit 1 with channel 1 on and locked.
void DecodeStatusFlags(StationRecord& record, const ReplyReader& reply) {
    const uint8_t a = reply.FlagsA();
    const uint8_t b = reply.FlagsB();
    const uint8_t tool = reply.Tool();
    record.penOn = a & 0x01;
    record.suctionGunOn = (a >> 2) & 0x01;
    record.unit = b & 0x01;
    for (int ch = 0; ch < 3; ++ch) {
        record.channelOn[ch] = (b >> (1 + ch)) & 0x01;
        record.channelLocked[ch] = (b >> (4 + ch)) & 0x01;
    }
    record.keypadToneOff = (b >> 7) & 0x01;
    // Two tool types share the byte: 0x21 gives type 1 at index 0 and type 2 at index 1.
    record.toolType[0] = tool & 0x0F;
    record.toolType[1] = tool >> 4;
}

void DecodeStatusReply(StationModel model, StationRecord& record, const ReplyReader& reply,
                       ReplyFindings& found) {
    record.runState[2] = reply.Byte(1);
    record.runState[1] = reply.Byte(2);
    record.runState[0] = reply.Byte(3);
    if (model == StationModel::Ri7640) {
        record.airFlow = reply.Byte(4);
    }
    record.temperature[2] = reply.Word(11);
    record.temperature[1] = reply.Word(13);
    record.temperature[0] = reply.Word(15);
    found.samples.push_back({static_cast<uint16_t>(record.temperature[0]),
                             static_cast<uint16_t>(record.temperature[1]),
                             static_cast<uint16_t>(record.temperature[2])});
}

void DecodeLimitsReadBack(StationRecord& record, const ReplyReader& reply) {
    // Four bytes per channel, channel 3 first: for i = 1, the words at 4 and 6 are the upper and
    // lower limit of channel 2.
    for (int i = 0; i < 3; ++i) {
        record.tempUpper[2 - i] = reply.Word(4 * i);
        record.tempLower[2 - i] = reply.Word(4 * i + 2);
    }
}

void DecodeIdentityText(StationState& state, const ReplyReader& reply) {
    const bool version = reply.SubCode() == '1';
    const int size = version ? 12 : 14;
    char buffer[64] = {};
    for (int i = 0; i < size; ++i) {
        buffer[i] = static_cast<char>(reply.Byte(i));
    }
    // The text ends at the first zero byte or at the full field size, so a field without a
    // terminator is not read past its end.
    const QString text =
        QString::fromLocal8Bit(buffer, static_cast<qsizetype>(qstrnlen(buffer, size)));
    (version ? state.versionText : state.serialText) = text;
}

ReplyFindings DecodeReply(StationModel model, StationState& state, const uint8_t* bytes,
                          int length) {
    NoCurve curve;
    return DecodeReply(model, state, bytes, length, curve);
}

ReplyFindings DecodeReply(StationModel model, StationState& state, const uint8_t* bytes, int length,
                          CurveCalls& curve) {
    ReplyFindings found;
    const ReplyReader reply(bytes, length);
    DecodeStatusFlags(state.record, reply);
    if (state.record.unit != state.lastUnit) {
        state.lastUnit = state.record.unit;
        found.unitChange = state.record.unit;
    }
    if (model == StationModel::Ri7640) {
        DecodeHotAirData(state, reply, found, curve);
    } else {
        DecodeSolderingData(model, state, reply, found);
    }
    return found;
}

ReplyMessage RefusalMessage(StationModel model, const uint8_t* bytes, int length) {
    const ReplyReader reply(bytes, length);
    return {ReplyErrorText(model, static_cast<char>(reply.At(2)), static_cast<char>(reply.At(3))),
            ReplyErrorSeconds(model)};
}

void QueueFollowUps(StationState& state, const ReplyFindings& findings) {
    for (const QString& command : findings.followUps) {
        QueueSequenceRead(state, command);
    }
}
