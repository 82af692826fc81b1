#include "gateway.h"

#include <QDateTime>

#include "command_result.h"
#include "gateway_metrics.h"
#include "gateway_topics.h"
#include "ha_discovery.h"
#include "log_text.h"

Gateway::Gateway(GatewayConfig config, LogSink log, LinkFactory factory)
    : config_(std::move(config)), log_(std::move(log)), factory_(std::move(factory)) {
    reopenTimer_.setInterval(config_.reopenMs);
    connect(&reopenTimer_, &QTimer::timeout, this, &Gateway::ReopenBuses);
    connect(&metricsTimer_, &QTimer::timeout, this, &Gateway::PublishMetrics);
}

Gateway::~Gateway() {
    Stop();
}

bool Gateway::Start(QString* error) {
    started_ = QDateTime::currentDateTimeUtc();
    for (const BusConfig& bus : config_.buses) {
        Bus b;
        b.config = bus;
        b.link = factory_(bus, error);
        if (!b.link) {
            buses_.clear();
            return false;
        }
        buses_.push_back(std::move(b));
    }

    const BrokerConfig& broker = config_.broker;
    mqtt_ = std::make_unique<MqttLink>(broker, log_, tuning_);
    mqtt_->SetWill(GatewayStateTopic(broker.topicPrefix, broker.clientId), kOffline.toUtf8());
    if (config_.commands.Enabled()) {
        mqtt_->SetMessageHandler(
            [this](const QString& topic, const QByteArray& payload, bool retained) {
                OnCommandMessage(topic, payload, retained);
            });
    }
    // The link connects while the buses open; what the pollers publish waits in its outbox.
    // Retained like the status: every connection sends them again.
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(config_)) {
        mqtt_->Publish(m.topic, m.payload, Delivery::Latest);
    }
    if (!mqtt_->Start(error)) {
        return false;
    }

    for (Bus& b : buses_) {
        QString why;
        if (!b.link->Open(&why)) {
            log_(QStringLiteral("bus %1: %2; retrying every %3 ms")
                     .arg(b.config.name, why)
                     .arg(config_.reopenMs));
            b.reportedClosed = true;
        } else {
            log_(QStringLiteral("bus %1 open on %2 with %3 station(s)")
                     .arg(b.config.name, b.config.port)
                     .arg(b.config.stations.size()));
            LogRefusedSettings(b, why);
        }
        b.poller = std::make_unique<BusPoller>(b.config, config_, *b.link, *this, log_,
                                               [] { return QDateTime::currentDateTimeUtc(); });
        b.poller->SetFirstRoundHandler([this] { OnFirstRound(); });
        b.poller->Start();
    }

    // Only now: a command can arrive as soon as the subscription is made, and every bus must
    // have its poller to take it.
    if (config_.commands.Enabled()) {
        mqtt_->Subscribe(config_.commands.topic + QStringLiteral("/+/+"));
        log_(
            QStringLiteral("taking commands on %1/BUS/ADDRESS: %2")
                .arg(config_.commands.topic, config_.commands.allowedCodes.join(QLatin1Char(' '))));
    } else {
        log_(QStringLiteral("read-only: no command topic configured"));
    }
    if (buses_.empty()) {
        OnFirstRound();
    }
    reopenTimer_.start();
    if (config_.metricsMs > 0) {
        PublishMetrics();  // at once: a retained one of an earlier run must not stand for this
        metricsTimer_.start(config_.metricsMs);
    }
    running_ = true;
    return true;
}

void Gateway::Stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    reopenTimer_.stop();
    metricsTimer_.stop();
    // The pollers end first: the command in flight gets its real result and every one still
    // queued "not run", and the link sends those results before the farewell. The stop takes
    // the exchange a bus is in plus the farewell wait.
    StopPollers();
    for (Bus& b : buses_) {
        b.poller->DropQueued(reloading_ || !farewell_);
    }
    std::vector<std::pair<QString, QByteArray>> farewell;
    for (Bus& b : buses_) {
        for (const QString& topic : b.poller->AvailabilityTopics()) {
            farewell.emplace_back(topic, kOffline.toUtf8());
        }
    }
    farewell.emplace_back(GatewayStateTopic(config_.broker.topicPrefix, config_.broker.clientId),
                          kOffline.toUtf8());
    mqtt_->Stop(farewell_ ? farewell : decltype(farewell){});
    for (Bus& b : buses_) {
        b.link->Close();
    }
    log_(QStringLiteral("stopped"));
}

void Gateway::StopPollers() {
    // All at once: a poller in the middle of an exchange ends after it.
    for (Bus& b : buses_) {
        b.poller->RequestStop();
    }
    for (Bus& b : buses_) {
        b.poller->Stop();
    }
}

void Gateway::Publish(const QString& topic, const QByteArray& payload, Delivery delivery) {
    mqtt_->Publish(topic, payload, delivery);
}

void Gateway::PublishMetrics() {
    GatewayMetrics m;
    m.version = GatewayVersion();
    m.started = started_;
    m.brokerReconnects = mqtt_->ReconnectCount();
    m.publishBacklog = mqtt_->Queue().Waiting();
    for (const Bus& b : buses_) {
        m.buses.push_back(b.poller->Metrics());
    }
    mqtt_->Publish(GatewayMetricsTopic(config_.broker.topicPrefix, config_.broker.clientId),
                   GatewayMetricsJson(m), Delivery::Latest);
}

void Gateway::OnFirstRound() {
    // "online" once every station's availability comes from this run: a dashboard that reads a
    // station as online only while the gateway is online never sees one left by a gateway that
    // died.
    if (++firstRounds_ >= buses_.size()) {
        mqtt_->Publish(GatewayStateTopic(config_.broker.topicPrefix, config_.broker.clientId),
                       kOnline.toUtf8(), Delivery::State);
    }
}

void Gateway::LogRefusedSettings(const Bus& b, const QString& why) {
    // A line open with settings it refused stays in use, as the console keeps it.
    if (!why.isEmpty()) {
        log_(QStringLiteral("bus %1: the line refused its settings: %2").arg(b.config.name, why));
    }
}

void Gateway::ReopenBuses() {
    for (Bus& b : buses_) {
        if (b.link->IsOpen()) {
            continue;
        }
        if (!b.reportedClosed) {
            // Said here, where the line is reopened, so that no outage shorter than a poll round
            // shows "back" without "gone".
            log_(QStringLiteral("bus %1 (%2) is gone; its stations are offline until it comes back")
                     .arg(b.config.name, b.config.port));
        }
        QString why;
        if (b.link->Open(&why)) {
            log_(QStringLiteral("bus %1 is back on %2").arg(b.config.name, b.config.port));
            LogRefusedSettings(b, why);
            b.reportedClosed = false;
        } else if (!b.reportedClosed) {
            log_(QStringLiteral("bus %1: %2; retrying every %3 ms")
                     .arg(b.config.name, why)
                     .arg(config_.reopenMs));
            b.reportedClosed = true;
        }
    }
}

void Gateway::OnCommandMessage(const QString& topic, const QByteArray& payload, bool retained) {
    const CommandMessage message = ReadCommandMessage(payload, config_.commands.allowPlain);
    // A retained command would run again at every start and every reconnection; its id is kept,
    // so that the same command handed on later as a live one (by a bridge) is known.
    if (retained) {
        guard_->Remember(message.id, QDateTime::currentDateTimeUtc());
        log_(QStringLiteral("retained command on %1 ignored: %2 (command publishers must not "
                            "retain)")
                 .arg(EscapeForLog(topic), EscapeForLog(payload)));
        return;
    }
    // COMMAND_TOPIC/BUS/ADDRESS; the subscription guarantees the two levels.
    const QStringList tail = topic.mid(config_.commands.topic.size() + 1).split(QLatin1Char('/'));
    bool ok = false;
    const int address = tail.value(1).toInt(&ok);
    Bus* bus = nullptr;
    for (Bus& b : buses_) {
        if (ok && tail.size() == 2 && b.config.name == tail[0]) {
            bus = &b;
        }
    }
    if (bus == nullptr) {
        log_(QStringLiteral("command on %1 ignored: no such bus and address")
                 .arg(EscapeForLog(topic)));
        return;
    }
    if (!message.error.isEmpty()) {
        RefuseCommand(CommandResultTopic(config_.commands.topic, bus->config.name, address),
                      message, message.error);
        return;
    }
    if (!message.plain) {
        const QString why =
            guard_->Admit(message.id, message.issued, QDateTime::currentDateTimeUtc(),
                          std::chrono::seconds(config_.commands.maxAgeSeconds));
        if (!why.isEmpty()) {
            RefuseCommand(CommandResultTopic(config_.commands.topic, bus->config.name, address),
                          message, why);
            return;
        }
    }
    bus->poller->QueueCommand(address, message.text, message.id);
}

void Gateway::RefuseCommand(const QString& resultTopic, const CommandMessage& message,
                            const QString& why) {
    log_(QStringLiteral("command refused for %1%2: %3: %4")
             .arg(EscapeForLog(resultTopic.mid(config_.commands.topic.size() + 1)
                                   .chopped(QStringLiteral("/result").size())),
                  message.id.isEmpty() ? QString()
                                       : QStringLiteral(" (id %1)").arg(EscapeForLog(message.id)),
                  EscapeForLog(message.text), EscapeForLog(why)));
    CommandResult result;
    result.id = message.id;
    result.requested = message.text;
    result.command = message.text;
    result.text = why;
    result.time = QDateTime::currentDateTimeUtc();
    mqtt_->Publish(resultTopic, CommandResultJson(result), Delivery::Event);
}

void Gateway::StopForReload() {
    reloading_ = true;
    Stop();
}

void Gateway::StopForHandover() {
    farewell_ = false;
    Stop();
}
