#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "bus_poller.h"
#include "command_message.h"
#include "command_replay_guard.h"
#include "gateway_bus_link.h"
#include "gateway_config.h"
#include "gateway_log.h"
#include "mqtt_link.h"

// The whole gateway: one link and one poller per bus, the broker link, and the timer that
// reopens buses that went away. Lives on the thread that runs the event loop (the serial ports
// need it); the pollers and the broker link run on threads of their own.
class Gateway final : public QObject, public IPublishSink {
  public:
    using LinkFactory = std::function<std::unique_ptr<IBusLink>(const BusConfig&, QString*)>;

    Gateway(GatewayConfig config, LogSink log, LinkFactory factory = MakeGatewayBusLink);
    ~Gateway() override;

    // Before Start: the broker link's bounds and pauses other than the defaults.
    void SetLinkTuning(const MqttTuning& tuning) { tuning_ = tuning; }
    // Before Start: the ids seen before, kept over a reload; without it the gateway has its own.
    void SetReplayGuard(std::shared_ptr<CommandReplayGuard> guard) { guard_ = std::move(guard); }
    // False with the reason when a bus kind is not available or the broker settings are
    // refused. Buses that cannot be opened yet and an unreachable broker are retried.
    bool Start(QString* error);
    // Publishes every station and the gateway itself offline, then stops: within the link's
    // farewell wait, or the exchange a bus is in, whichever ends later.
    void Stop();
    // Stops without the farewell: for a gateway that takes over at once (a reload), so that
    // nothing it serves again is published "offline" in between. The broker connection still
    // ends with a DISCONNECT, which keeps the last will from firing.
    void StopForHandover();
    // Stops with the farewell, for a reload onto another broker: the commands still queued
    // are "not run: the gateway is reloading".
    void StopForReload();

    uint64_t PublishedCount() const { return mqtt_ ? mqtt_->PublishedCount() : 0; }
    bool BrokerConnected() const { return mqtt_ && mqtt_->IsConnected(); }

    void Publish(const QString& topic, const QByteArray& payload, Delivery delivery) override;

  private:
    struct Bus {
        BusConfig config;
        std::unique_ptr<IBusLink> link;
        std::unique_ptr<BusPoller> poller;
        bool reportedClosed = false;
    };

    void OnCommandMessage(const QString& topic, const QByteArray& payload, bool retained);
    // A command refused before it reached a bus's queue, with its result.
    void RefuseCommand(const QString& resultTopic, const CommandMessage& message,
                       const QString& why);
    void StopPollers();
    // A poller's first round is done; the last of them makes the gateway "online".
    void OnFirstRound();
    void ReopenBuses();
    // An open that succeeded with a message: the line's settings were refused.
    void LogRefusedSettings(const Bus& b, const QString& why);
    void PublishMetrics();

    GatewayConfig config_;
    LogSink log_;
    LinkFactory factory_;
    MqttTuning tuning_;
    std::shared_ptr<CommandReplayGuard> guard_ = std::make_shared<CommandReplayGuard>();
    std::vector<Bus> buses_;
    std::unique_ptr<MqttLink> mqtt_;  // after the buses: its thread hands commands to them
    QTimer reopenTimer_;
    QTimer metricsTimer_;
    QDateTime started_;
    bool running_ = false;
    std::atomic<size_t> firstRounds_{0};
    bool farewell_ = true;  // false for a handover
    bool reloading_ = false;
};
