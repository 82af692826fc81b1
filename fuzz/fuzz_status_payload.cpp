// Feeds arbitrary replies from a bus through the gateway's status decoding and its JSON, as the
// gateway handles every reply to its status query.
//
// Input layout: byte 0 chooses the model (its value modulo 4, in the order of StationModel); the
// rest is the reply payload from its address byte on.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "model_table.h"
#include "station_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const StationModel model = static_cast<StationModel>(data[0] % 4);
    const StationConfig station{model, NumberOfModel(model), 1};
    const StatusDecode d = DecodeStatusPayload(station, data + 1, static_cast<int>(size - 1));
    if (d.kind == StatusDecode::Kind::Unexpected) {
        Check(!d.message.isEmpty());
        return 0;
    }
    if (d.kind == StatusDecode::Kind::Refused) {
        return 0;
    }
    Check(static_cast<int>(d.status.channels.size()) == SpecOf(model).channelCount);
    Check(d.status.penOn.has_value() == SpecOf(model).hasPen);
    Check(d.status.suctionGunOn.has_value() == SpecOf(model).hasSuctionGun);
    for (const ChannelStatus& c : d.status.channels) {
        const QByteArray json = ChannelStatusJson(d.status, c, QDateTime::currentDateTimeUtc());
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
        Check(error.error == QJsonParseError::NoError);
        Check(std::isfinite(o[QStringLiteral("temperature_c")].toDouble(NAN)));
        Check(o[QStringLiteral("display_status")].isString());
        Check(!o[QStringLiteral("display_temperature")].toString().isEmpty());
    }
    return 0;
}
