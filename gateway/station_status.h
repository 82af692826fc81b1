#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "gateway_config.h"

// One heated channel as a status reply reports it.
struct ChannelStatus {
    int channel = 1;  // 1, 2, or 3 (the hot air of model 7640)
    int temperature = 0;
    int runState = 0;
    bool on = false;
    bool locked = false;
    int toolCode = -1;  // -1: the channel has no tool nibble (hot air)
    int airFlow = -1;   // percent; -1 for channels without air
    // The operation page's read-outs: its "RunStatus" field ("Off", "NO Tool", the run-state
    // text), its "Tempe" field and, on the 7640, its air read-out (empty elsewhere).
    QString displayStatus;
    QString displayTemperature;
    QString displayAirFlow;
};

struct StationStatus {
    StationModel model = StationModel::Da3480;
    int address = 0;
    int unit = 0;                      // 0 Celsius, 1 Fahrenheit
    std::optional<bool> penOn;         // 7640 only
    std::optional<bool> suctionGunOn;  // 3310 only
    std::vector<ChannelStatus> channels;
};

// The outcome of decoding one reply payload to the status query.
struct StatusDecode {
    enum class Kind { Status, Refused, Unexpected };
    Kind kind = Kind::Unexpected;
    StationStatus status;
    QString message;  // Refused: the station's error text; Unexpected: what was wrong
};

// Decodes a reply payload (address byte, 'P' or 'N', the command code, ...) to "C10" with the
// console's own decoding into the station record.
StatusDecode DecodeStatusPayload(const StationConfig& station, const uint8_t* payload, int length);

// A temperature in the station's unit as degrees Celsius, to a tenth of a degree.
double CelsiusOf(int temperature, int unit);

// The retained payload of one channel.
QByteArray ChannelStatusJson(const StationStatus& status, const ChannelStatus& channel,
                             const QDateTime& time);
