/*
 * Turns one raw reply to the status query into channel statuses and renders a single channel as
 * compact JSON. DecodeStatusPayload checks the header bytes, lets DecodeReply fill a station state
 * made for this call, then copies out the fields the model has. ChannelStatusJson works from that
 * copy alone and calls CelsiusOf for the converted temperature. Nothing is kept between calls.
 */
#include "station_status.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "decoding.h"
#include "model_table.h"
#include "reply_reader.h"
#include "reply_tables.h"
#include "station_state.h"
#include "status_display.h"

namespace {

// Bytes 0..3 of a reply: address, acceptance, group, sub-code.
constexpr int kHeaderBytes = 4;

}  // namespace

// `out` starts as Kind::Unexpected, so the early returns that set nothing but a message report an
// unexpected reply.
StatusDecode DecodeStatusPayload(const StationConfig& station, const uint8_t* payload, int length) {
    StatusDecode out;
    if (payload == nullptr || length < kHeaderBytes) {
        out.message = QStringLiteral("reply too short (%1 bytes)").arg(length);
        return out;
    }
    // The command code is compared before the acceptance byte, so a refusal of some other command
    // counts as Unexpected, not as Refused.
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

    StationState state;
    // Decoding starts at the group byte: address and acceptance are skipped, and the length
    // shrinks by the same two bytes. A bare 4-byte header is passed on as length 2.
    DecodeReply(station.model, state, payload + 2, length - 2);
    const StationRecord& r = state.record;

    out.kind = StatusDecode::Kind::Status;
    out.status.model = station.model;
    out.status.address = station.address;
    out.status.unit = r.unit;
    const ModelSpec& spec = SpecOf(station.model);
    // Without a pen the optional stays empty, which the JSON shows as a missing key; a pen that is
    // off gives false instead.
    if (spec.hasPen) {
        out.status.penOn = r.penOn != 0;
    }
    if (spec.hasSuctionGun) {
        out.status.suctionGunOn = r.suctionGunOn != 0;
    }
    // The state lives for this reply only, so what the refresh changes in it (shortcuts of a
    // missing tool, a queued read) goes nowhere.
    const bool hotAir = station.model == StationModel::Ri7640;
    // The refresh works on the decoded record, so it has to follow DecodeReply. For the 7640 the
    // page stays default-constructed and the loop below does not read it.
    const OperationStatusView page =
        hotAir ? OperationStatusView{} : RefreshOperationStatus(station.model, state);
    const HotAirStatusView hotAirPage = HotAirStatus(r);
    for (int k = 0; k < spec.channelCount; ++k) {
        const int channel = spec.firstChannel + k;
        // Channels count from 1 and the record's arrays from 0. A model whose firstChannel is 3
        // with one channel gives channel 3, index 2, and so toolCode -1.
        const int i = channel - 1;
        ChannelStatus c;
        c.channel = channel;
        c.temperature = r.temperature[i];
        c.runState = r.runState[i];
        c.on = r.channelOn[i] != 0;
        c.locked = r.channelLocked[i] != 0;
        c.toolCode = i < 2 ? r.toolType[i] : -1;
        c.airFlow = hotAir ? r.airFlow : -1;
        if (hotAir) {
            c.displayStatus = hotAirPage.runStatus;
            c.displayTemperature = hotAirPage.temperatureText;
            c.displayAirFlow = hotAirPage.airText;
        } else {
            c.displayStatus = page.channels[static_cast<size_t>(i)].runStatus;
            c.displayTemperature = page.channels[static_cast<size_t>(i)].temperatureText;
        }
        out.status.channels.push_back(c);
    }
    return out;
}

double CelsiusOf(int temperature, int unit) {
    if (unit != kUnitFahrenheit) {
        return temperature;
    }
    // The factor 50/9 yields tenths of a degree, which are rounded and scaled back. 700 F gives
    // 668 * 50 / 9 = 3711.1, rounded to 3711, so 371.1 C.
    return std::round((temperature - 32) * 50.0 / 9.0) / 10.0;
}

// QJsonObject keeps its keys sorted, so the order of these assignments does not show in the
// output.
QByteArray ChannelStatusJson(const StationStatus& status, const ChannelStatus& channel,
                             const QDateTime& time) {
    QJsonObject o;
    o[QStringLiteral("model")] = QString::number(NumberOfModel(status.model));
    o[QStringLiteral("address")] = status.address;
    o[QStringLiteral("channel")] = channel.channel;
    o[QStringLiteral("temperature")] = channel.temperature;
    o[QStringLiteral("unit")] =
        status.unit == kUnitFahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    o[QStringLiteral("temperature_c")] = CelsiusOf(channel.temperature, status.unit);
    o[QStringLiteral("run_state")] = channel.runState;
    o[QStringLiteral("run_status")] = RunStateText(status.model, channel.runState);
    o[QStringLiteral("on")] = channel.on;
    o[QStringLiteral("locked")] = channel.locked;
    // A negative tool code or air flow means the channel has none, and its keys are left out; 0 is
    // a real value and is written.
    if (channel.toolCode >= 0) {
        o[QStringLiteral("tool_code")] = channel.toolCode;
        o[QStringLiteral("tool")] = ToolText(channel.toolCode);
    }
    if (channel.airFlow >= 0) {
        o[QStringLiteral("air_flow")] = channel.airFlow;
    }
    // Tests whether the optional holds a value, not whether the pen is on.
    if (status.penOn) {
        o[QStringLiteral("pen_on")] = *status.penOn;
    }
    if (status.suctionGunOn) {
        o[QStringLiteral("suction_gun_on")] = *status.suctionGunOn;
    }
    o[QStringLiteral("display_status")] = channel.displayStatus;
    o[QStringLiteral("display_temperature")] = channel.displayTemperature;
    if (!channel.displayAirFlow.isEmpty()) {
        o[QStringLiteral("display_air_flow")] = channel.displayAirFlow;
    }
    o[QStringLiteral("time")] = time.toUTC().toString(Qt::ISODateWithMs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
