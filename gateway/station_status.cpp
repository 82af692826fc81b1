#include "station_status.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "decoding.h"
#include "headless_console.h"
#include "model_table.h"
#include "reply_reader.h"
#include "reply_tables.h"
#include "station_state.h"

namespace {

// Bytes 0..3 of a reply: address, acceptance, group, sub-code.
constexpr int kHeaderBytes = 4;

}  // namespace

StatusDecode DecodeStatusPayload(const StationConfig& station, const uint8_t* payload, int length) {
    StatusDecode out;
    if (payload == nullptr || length < kHeaderBytes) {
        out.message = QStringLiteral("reply too short (%1 bytes)").arg(length);
        return out;
    }
    if (payload[2] != '1' || payload[3] != '0') {
        out.message = QStringLiteral("reply to another command (%1%2)")
                          .arg(QChar(payload[2]))
                          .arg(QChar(payload[3]));
        return out;
    }
    if (payload[1] == 'N') {
        out.kind = StatusDecode::Kind::Refused;
        const ReplyReader reply(payload + 2, length - 2);
        out.message = ReplyErrorText(station.model, static_cast<char>(reply.At(2)),
                                     static_cast<char>(reply.At(3)));
        return out;
    }
    if (payload[1] != 'P') {
        out.message = QStringLiteral("reply neither accepted nor refused");
        return out;
    }

    HeadlessConsole console;
    StationState state;
    DecodeReply(station.model, state, payload + 2, length - 2, console);
    const StationRecord& r = state.record;

    out.kind = StatusDecode::Kind::Status;
    out.status.model = station.model;
    out.status.address = station.address;
    out.status.unit = r.unit;
    const ModelSpec& spec = SpecOf(station.model);
    for (int k = 0; k < spec.channelCount; ++k) {
        const int channel = spec.firstChannel + k;
        const int i = channel - 1;
        ChannelStatus c;
        c.channel = channel;
        c.temperature = r.temperature[i];
        c.runState = r.runState[i];
        c.on = r.channelOn[i] != 0;
        c.locked = r.channelLocked[i] != 0;
        c.toolCode = i < 2 ? r.toolType[i] : -1;
        c.airFlow = station.model == StationModel::Ri7640 ? r.airFlow : -1;
        out.status.channels.push_back(c);
    }
    return out;
}

QByteArray ChannelStatusJson(const StationStatus& status, const ChannelStatus& channel,
                             const QDateTime& time) {
    QJsonObject o;
    o[QStringLiteral("model")] = QString::number(NumberOfModel(status.model));
    o[QStringLiteral("address")] = status.address;
    o[QStringLiteral("channel")] = channel.channel;
    o[QStringLiteral("temperature")] = channel.temperature;
    o[QStringLiteral("unit")] =
        status.unit == kUnitFahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    o[QStringLiteral("run_state")] = channel.runState;
    o[QStringLiteral("run_status")] = RunStateText(status.model, channel.runState);
    o[QStringLiteral("on")] = channel.on;
    o[QStringLiteral("locked")] = channel.locked;
    if (channel.toolCode >= 0) {
        o[QStringLiteral("tool_code")] = channel.toolCode;
        o[QStringLiteral("tool")] = ToolText(channel.toolCode);
    }
    if (channel.airFlow >= 0) {
        o[QStringLiteral("air_flow")] = channel.airFlow;
    }
    o[QStringLiteral("time")] = time.toUTC().toString(Qt::ISODateWithMs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
