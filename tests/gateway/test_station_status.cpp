#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "link_frame.h"
#include "sim_bus.h"
#include "station_status.h"

namespace {

// The payload the simulated station answers to `text`, taken apart by the link layer.
QByteArray Ask(SimBus& bus, int address, const std::string& text) {
    std::vector<uint8_t> request{static_cast<uint8_t>(address)};
    request.insert(request.end(), text.begin(), text.end());
    std::vector<uint8_t> wire;
    for (const ReplyPiece& piece : bus.Exchange(request)) {
        wire.insert(wire.end(), piece.bytes.begin(), piece.bytes.end());
    }
    size_t at = 0;
    uint8_t payload[LINK_PAYLOAD_MAX] = {};
    int length = 0;
    const LinkResult r = AssembleReply(
        [&](uint8_t* out, int room) -> LinkResult {
            if (at >= wire.size()) {
                return link_result::kTimeout;
            }
            const int n = std::min<int>(room, static_cast<int>(wire.size() - at));
            std::copy_n(wire.begin() + static_cast<std::ptrdiff_t>(at), n, out);
            at += static_cast<size_t>(n);
            return n;
        },
        payload, &length);
    EXPECT_GE(r, 0);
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
    EXPECT_EQ(o[QStringLiteral("time")].toString(), QStringLiteral("2026-01-02T03:04:05.006Z"));
}

TEST(StationStatus, ForcedRunStateAndMissingToolShowAsTheConsoleNamesThem) {
    SimBus bus;
    bus.AddStation(3480, 1);
    bus.WithStation(1, [](SimStation& s) {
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

TEST(StationStatus, RefusedAndForeignRepliesAreNoStatus) {
    SimBus bus;
    bus.AddStation(3420, 1);
    const StationConfig station{StationModel::Di3420, 3420, 1};

    EXPECT_EQ(Decode(station, Ask(bus, 1, "C1F")).kind, StatusDecode::Kind::Unexpected);
    EXPECT_EQ(Decode(station, QByteArray("\x01P1", 3)).kind, StatusDecode::Kind::Unexpected);

    SimFault refuse;
    refuse.kind = SimFaultKind::Refuse;
    refuse.errorCode = "04";
    bus.WithStation(1, [&](SimStation& s) { s.SetFault(refuse); });
    const StatusDecode d = Decode(station, Ask(bus, 1, "C10"));
    EXPECT_EQ(d.kind, StatusDecode::Kind::Refused);
    EXPECT_EQ(d.message, QStringLiteral("command's data not in range"));
}

}  // namespace
