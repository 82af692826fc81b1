// A bus of two stations over UDP loopback where station 1 answers every request late: nothing
// station 1 says is ever taken for station 2, in its status or in its command results.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bus_poller.h"
#include "free_udp_port.h"
#include "gateway_topics.h"
#include "sim_bus.h"
#include "sim_faults.h"
#include "udp_bus_link.h"
#include "udp_server.h"

namespace {

using namespace std::chrono_literals;

const QString kBus = QStringLiteral("pair");
const QString kCommands = QStringLiteral("cmd");

class Messages final : public IPublishSink {
  public:
    void Publish(const QString& topic, const QByteArray& payload, Delivery) override {
        {
            std::lock_guard lock(lock_);
            all_.emplace_back(topic, payload);
        }
        changed_.notify_all();
    }
    std::vector<QByteArray> On(const QString& topic) {
        std::lock_guard lock(lock_);
        std::vector<QByteArray> found;
        for (const auto& [t, payload] : all_) {
            if (t == topic) {
                found.push_back(payload);
            }
        }
        return found;
    }
    bool WaitFor(const QString& topic, size_t count) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, 20s, [&] {
            size_t n = 0;
            for (const auto& entry : all_) {
                n += entry.first == topic ? 1 : 0;
            }
            return n >= count;
        });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<QString, QByteArray>> all_;
};

TEST(BusPollerStaleReplies, ALateStationsRepliesNeverStandForAnothers) {
    SimBus sim;
    ASSERT_TRUE(sim.AddStation(3420, 1));
    ASSERT_TRUE(sim.AddStation(3420, 2));
    // One and a half of the link's seconds late, whatever station 1 is asked.
    SimFault late;
    late.kind = SimFaultKind::Late;
    late.delayMs = 300;
    sim.WithStation(1, [&](SimStation& s) {
        s.SetFault(late);
        s.State().channels[0].on = true;  // station 2 stays off
        s.State().channels[0].setTemp = 300;
    });
    SimFault refuse;
    refuse.kind = SimFaultKind::Refuse;
    refuse.command = "C21";
    sim.WithStation(2, [&](SimStation& s) { s.SetFault(refuse); });
    UdpServer server(sim);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;

    BusConfig bus;
    bus.name = kBus;
    bus.kind = TransportKind::Ethernet;
    bus.stations = {{StationModel::Di3420, 3420, 1}, {StationModel::Di3420, 3420, 2}};
    GatewayConfig config;
    config.buses = {bus};
    config.intervalMs = 50;
    config.timeoutSeconds = 1;
    config.offlineAfter = 1;
    config.commands.topic = kCommands;
    config.commands.allowedCodes = {"C21"};
    UdpBusLink link(UdpEndpoint{Ipv4{127, 0, 0, 1}, server.Port()}, FreeUdpPort());
    link.Udp().SetSecondLength(200ms);
    ASSERT_TRUE(link.Open(nullptr));
    Messages messages;
    std::mutex logLock;
    QStringList log;
    BusPoller poller(
        bus, config, link, messages,
        [&](const QString& line) {
            std::lock_guard lock(logLock);
            log << line;
        },
        [] { return QDateTime::currentDateTimeUtc(); });
    poller.Start();
    // Once station 1 has given up on its first reply, that reply is on its way while the
    // next exchanges, all station 2's, wait for theirs.
    ASSERT_TRUE(messages.WaitFor(AvailabilityTopic(config.broker.topicPrefix, kBus, 1), 1));
    for (int i = 0; i < 3; ++i) {
        poller.QueueCommand(2, QStringLiteral("C21"));
    }
    const QString results = CommandResultTopic(kCommands, kBus, 2);
    const QString status2 = StatusTopic(config.broker.topicPrefix, kBus, 2, 1);
    ASSERT_TRUE(messages.WaitFor(results, 3));
    ASSERT_TRUE(messages.WaitFor(status2, 3));
    poller.Stop();
    server.Stop();

    for (const QByteArray& payload : messages.On(results)) {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        EXPECT_TRUE(o.value(QStringLiteral("result"))
                        .toString()
                        .startsWith(QStringLiteral("refused by the station")))
            << payload.toStdString();
    }
    for (const QByteArray& payload : messages.On(status2)) {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        EXPECT_FALSE(o.value(QStringLiteral("on")).toBool()) << payload.toStdString();
    }
    // Station 1 never answered in time: it never showed as online, nor had a status.
    for (const QByteArray& payload :
         messages.On(AvailabilityTopic(config.broker.topicPrefix, kBus, 1))) {
        EXPECT_EQ(payload, kOffline.toUtf8());
    }
    EXPECT_TRUE(messages.On(StatusTopic(config.broker.topicPrefix, kBus, 1, 1)).empty());
    // The dropped replies are said in the log, with the station that was waiting.
    EXPECT_FALSE(log.filter(QStringLiteral("pair/2: ")).filter(QStringLiteral("stale")).isEmpty())
        << log.join('\n').toStdString();
}

}  // namespace
