/*
 * Sends commands to simulated stations and checks how their replies are decoded and which JSON is
 * published for a channel. Ask gets the raw reply from SimBus and unwraps it, Decode turns the
 * payload into a StatusDecode, and ChannelStatusJson renders one channel of that. The simulated
 * state has to be set before Ask, because the reply is built from it. A table of cases covers the
 * models' read-outs, and further tests cover rounding and replies that are no status.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link_frame.h"
#include "sim_bus.h"
#include "station_status.h"

namespace {

// The payload the simulated station answers to `text`, taken apart by the link layer.
QByteArray Ask(SimBus& bus, int address, const std::string& text) {
    // The request is the address byte followed by the command text, with no framing added here.
    std::vector<uint8_t> request{static_cast<uint8_t>(address)};
    request.insert(request.end(), text.begin(), text.end());
    std::vector<uint8_t> wire;
    for (const ReplyPiece& piece : bus.Exchange(request)) {
        // The pieces are joined into one stream, so how the simulator divided its reply makes no
        // difference to the test.
        wire.insert(wire.end(), piece.bytes.begin(), piece.bytes.end());
    }
    size_t at = 0;
    uint8_t payload[LINK_PAYLOAD_MAX] = {};
    int length = 0;
    // AssembleReply pulls its bytes through the callback. `at` is captured by reference, so each
    // call goes on where the last one ended.
    const LinkResult r = AssembleReply(
        [&](uint8_t* out, int room) -> LinkResult {
            // A stream that has run out is reported as a timeout, as a silent line would be, so a
            // reply that is too short ends in an error result.
            if (at >= wire.size()) {
                return link_result::kTimeout;
            }
            // Never hands over more than there is room for: with 10 bytes left and room for 4,
            // three calls give 4, 4 and 2.
            const int n = std::min<int>(room, static_cast<int>(wire.size() - at));
            std::copy_n(wire.begin() + static_cast<std::ptrdiff_t>(at), n, out);
            at += static_cast<size_t>(n);
            return n;
        },
        payload, &length);
    EXPECT_GE(r, 0);
    // A failed link result gives an empty payload, since `length` means nothing then. The bytes
    // are copied, so the local buffer may go.
    return QByteArray(reinterpret_cast<const char*>(payload), r < 0 ? 0 : length);
}

StatusDecode Decode(const StationConfig& station, const QByteArray& payload) {
    return DecodeStatusPayload(station, reinterpret_cast<const uint8_t*>(payload.constData()),
                               static_cast<int>(payload.size()));
}

TEST(StationStatus, HotAirStationReportsChannelThreeWithAir) {
    SimBus bus;
    bus.AddStation(7640, 4);
    bus.WithStation(4, [](SimStation& s) {
        // Index 2 is channel 3, the hot air. In the decoded status it is the only channel and sits
        // at index 0.
        s.State().channels[2].setTemp = 320;
        s.State().airFlow = 65;
    });
    const StationConfig station{StationModel::Ri7640, 7640, 4};
    const StatusDecode d = Decode(station, Ask(bus, 4, "C10"));
    ASSERT_EQ(d.kind, StatusDecode::Kind::Status) << d.message.toStdString();
    ASSERT_EQ(d.status.channels.size(), 1u);
    const ChannelStatus& c = d.status.channels[0];
    EXPECT_EQ(c.channel, 3);
    EXPECT_EQ(c.airFlow, 65);
    // -1 marks a station without a tool code, and the JSON then leaves the "tool" field out.
    EXPECT_EQ(c.toolCode, -1);

    const QJsonObject o =
        QJsonDocument::fromJson(
            ChannelStatusJson(d.status, c,
                              QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)))
            .object();
    EXPECT_EQ(o[QStringLiteral("model")].toString(), QStringLiteral("7640"));
    EXPECT_EQ(o[QStringLiteral("air_flow")].toInt(), 65);
    EXPECT_FALSE(o.contains(QStringLiteral("tool")));
    // The status reply's bytes left unused are not read as a set temperature.
    EXPECT_FALSE(o.contains(QStringLiteral("set_temperature")));
    // The time is UTC with three digits of milliseconds, so 6 ms are written as .006.
    EXPECT_EQ(o[QStringLiteral("time")].toString(), QStringLiteral("2026-01-02T03:04:05.006Z"));
}

TEST(StationStatus, ForcedRunStateAndMissingToolShowAsTheConsoleNamesThem) {
    SimBus bus;
    bus.AddStation(3480, 1);
    bus.WithStation(1, [](SimStation& s) {
        // The arguments are the channel and the state, which comes back below as run_state 2.
        s.SetErrorState(2, 2);  // "H-E" on channel 2
        s.SetTool(1, 0);
    });
    const StatusDecode d = Decode({StationModel::Da3480, 3480, 1}, Ask(bus, 1, "C10"));
    ASSERT_EQ(d.kind, StatusDecode::Kind::Status);
    ASSERT_EQ(d.status.channels.size(), 2u);
    const QJsonObject one =
        QJsonDocument::fromJson(
            ChannelStatusJson(d.status, d.status.channels[0], QDateTime::currentDateTimeUtc()))
            .object();
    const QJsonObject two =
        QJsonDocument::fromJson(
            ChannelStatusJson(d.status, d.status.channels[1], QDateTime::currentDateTimeUtc()))
            .object();
    EXPECT_EQ(one[QStringLiteral("tool")].toString(), QStringLiteral("Unknow"));
    EXPECT_EQ(two[QStringLiteral("run_status")].toString(), QStringLiteral("H-E"));
    EXPECT_EQ(two[QStringLiteral("run_state")].toInt(), 2);
}

// The index is a position among the decoded channels, not a channel number. at() throws when the
// reply held fewer channels than the test expects.
QJsonObject PayloadOf(const StatusDecode& d, size_t index) {
    return QJsonDocument::fromJson(ChannelStatusJson(d.status, d.status.channels.at(index),
                                                     QDateTime::currentDateTimeUtc()))
        .object();
}

// What one reply shows beside the station's own fields: the console's read-outs, a Celsius
// temperature, and the pen or suction gun where the model has one.
struct ShownCase {
    const char* name;
    int model;
    // Runs on the simulated station before the status is asked for.
    std::function<void(SimStation&)> setUp;
    // Position among the decoded channels: 1 is channel 2 of a 3480, but 0 is channel 3 of a 7640.
    size_t channelIndex;
    const char* displayStatus;
    const char* displayTemperature;
    double temperatureC;
    // Has three meanings: no value demands that the field is absent, while false demands that it
    // is present and false.
    std::optional<bool> penOn;
    std::optional<bool> suctionGunOn;
    const char* displayAirFlow;  // nullptr: no such field
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class StationStatusShown : public ::testing::TestWithParam<ShownCase> {};

// Each case builds its own bus with one station at address 1, so no state carries over from case
// to case.
TEST_P(StationStatusShown, PayloadCarriesWhatThePageShows) {
    const ShownCase& c = GetParam();
    SimBus bus;
    bus.AddStation(c.model, 1);
    bus.WithStation(1, c.setUp);
    // The result is dereferenced directly, so the table may only use model numbers that
    // ModelOfNumber knows.
    const StationModel model = *ModelOfNumber(c.model);
    const StatusDecode d = Decode({model, c.model, 1}, Ask(bus, 1, "C10"));
    ASSERT_EQ(d.kind, StatusDecode::Kind::Status) << d.message.toStdString();
    const QJsonObject o = PayloadOf(d, c.channelIndex);
    SCOPED_TRACE(QJsonDocument(o).toJson().toStdString());
    // A missing field would read as an empty string, which is just what one 7640 case expects, so
    // its presence is checked first.
    ASSERT_TRUE(o.contains(QStringLiteral("display_status")));
    EXPECT_EQ(o[QStringLiteral("display_status")].toString().toStdString(), c.displayStatus);
    EXPECT_EQ(o[QStringLiteral("display_temperature")].toString().toStdString(),
              c.displayTemperature);
    ASSERT_TRUE(o[QStringLiteral("temperature_c")].isDouble());
    EXPECT_DOUBLE_EQ(o[QStringLiteral("temperature_c")].toDouble(), c.temperatureC);
    EXPECT_EQ(o.contains(QStringLiteral("pen_on")), c.penOn.has_value());
    if (c.penOn) {
        EXPECT_EQ(o[QStringLiteral("pen_on")].toBool(), *c.penOn);
    }
    EXPECT_EQ(o.contains(QStringLiteral("suction_gun_on")), c.suctionGunOn.has_value());
    if (c.suctionGunOn) {
        EXPECT_EQ(o[QStringLiteral("suction_gun_on")].toBool(), *c.suctionGunOn);
    }
    if (c.displayAirFlow == nullptr) {
        EXPECT_FALSE(o.contains(QStringLiteral("display_air_flow")));
    } else {
        EXPECT_EQ(o[QStringLiteral("display_air_flow")].toString().toStdString(), c.displayAirFlow);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, StationStatusShown,
    ::testing::Values(
        // An "H-E" on a channel that is off still reads "Off", as the page shows it.
        ShownCase{"OffChannelShowsOff", 3480,
                  [](SimStation& s) {
                      s.SetTool(2, 1);
                      s.SetErrorState(2, 2);
                  },
                  1, "Off", "025 C", 25.0, std::nullopt, std::nullopt, nullptr},
        ShownCase{"MissingToolShowsNoToolEvenWhenOn", 3480,
                  [](SimStation& s) {
                      // Tool code 0 on a channel that is on: the missing tool wins over the run
                      // state in the read-out.
                      s.SetTool(1, 0);
                      s.State().channels[0].on = true;
                  },
                  0, "NO Tool", "025 C", 25.0, std::nullopt, std::nullopt, nullptr},
        ShownCase{"OnChannelShowsItsRunStateAndFahrenheitIsConverted", 3420,
                  [](SimStation& s) {
                      s.SetUnit(1);
                      s.SetTool(1, 1);
                      s.State().channels[0].on = true;
                      // (100 - 32) * 5 / 9 = 37.78, rounded to 37.8. The read-out keeps the
                      // station's own unit and shows 100 F.
                      s.State().channels[0].measured = 100.0;
                      s.SetErrorState(1, 6);
                  },
                  0, "Standby", "100 F", 37.8, std::nullopt, std::nullopt, nullptr},
        ShownCase{"SuctionGunOfThe3310", 3310,
                  [](SimStation& s) {
                      s.SetTool(1, 1);
                      s.State().suctionGunOn = true;
                  },
                  0, "Off", "025 C", 25.0, std::nullopt, true, nullptr},
        // The 7640 page shows code 0 as an empty text, the temperature without a unit.
        ShownCase{"PenAndAirOfThe7640", 7640,
                  [](SimStation& s) {
                      s.State().penOn = true;
                      s.State().airFlow = 65;
                  },
                  0, "", "25", 25.0, true, std::nullopt, "65 %"},
        // Its page never reads "Off": hot air that is off but still hot shows "Cooling".
        ShownCase{"HotAirOffAndHotInFahrenheitShowsCooling", 7640,
                  [](SimStation& s) {
                      // The channel is not switched on, and 212 F are 100 C, hot enough for
                      // "Cooling". Pen and air flow are not set either, so false and 50 % are the
                      // simulator's starting values.
                      s.SetUnit(1);
                      s.State().channels[2].measured = 212.0;
                  },
                  0, "Cooling", "212", 100.0, false, std::nullopt, "50 %"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

// Celsius passes through unchanged. 896 F convert exactly, (896 - 32) * 5 / 9 = 480, while 0 F are
// -17.78 and round to -17.8, where cutting off the digits would give -17.7.
TEST(StationStatus, CelsiusOfRoundsToATenth) {
    EXPECT_DOUBLE_EQ(CelsiusOf(350, kUnitCelsius), 350.0);
    EXPECT_DOUBLE_EQ(CelsiusOf(32, kUnitFahrenheit), 0.0);
    EXPECT_DOUBLE_EQ(CelsiusOf(896, kUnitFahrenheit), 480.0);
    EXPECT_DOUBLE_EQ(CelsiusOf(0, kUnitFahrenheit), -17.8);
    EXPECT_DOUBLE_EQ(CelsiusOf(100, kUnitFahrenheit), 37.8);
}

TEST(StationStatus, RefusedAndForeignRepliesAreNoStatus) {
    SimBus bus;
    bus.AddStation(3420, 1);
    const StationConfig station{StationModel::Di3420, 3420, 1};

    // A well-framed answer to another command is unexpected, which is kept apart from a refusal.
    EXPECT_EQ(Decode(station, Ask(bus, 1, "C1F")).kind, StatusDecode::Kind::Unexpected);
    // Only the address byte and the first two characters of a reply, too short to hold a status.
    // The length is given so that exactly these three bytes are used.
    EXPECT_EQ(Decode(station, QByteArray("\x01P1", 3)).kind, StatusDecode::Kind::Unexpected);

    SimFault refuse;
    refuse.kind = SimFaultKind::Refuse;
    refuse.errorCode = "04";
    bus.WithStation(1, [&](SimStation& s) { s.SetFault(refuse); });
    // A refusal comes as a proper frame too, so the link check in Ask still passes. Only the
    // decoder tells it apart and turns code 04 into the text below.
    const StatusDecode d = Decode(station, Ask(bus, 1, "C10"));
    EXPECT_EQ(d.kind, StatusDecode::Kind::Refused);
    EXPECT_EQ(d.message, QStringLiteral("command's data not in range"));
}

}  // namespace
