#include "gateway.h"

#include <QDateTime>

#include "gateway_topics.h"
#include "ha_discovery.h"

Gateway::Gateway(GatewayConfig config, LogSink log, LinkFactory factory)
    : config_(std::move(config)), log_(std::move(log)), factory_(std::move(factory)) {
    reopenTimer_.setInterval(config_.reopenMs);
    connect(&reopenTimer_, &QTimer::timeout, this, &Gateway::ReopenBuses);
}

Gateway::~Gateway() {
    Stop();
}

bool Gateway::Start(QString* error) {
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
    mqtt_ = std::make_unique<MqttLink>(broker, log_);
    const QString stateTopic = GatewayStateTopic(broker.topicPrefix, broker.clientId);
    mqtt_->SetWill(stateTopic, kOffline.toUtf8());
    if (config_.commands.Enabled()) {
        mqtt_->AddSubscription(config_.commands.topic + QStringLiteral("/+/+"));
        mqtt_->SetMessageHandler([this](const QString& topic, const QByteArray& payload) {
            OnCommandMessage(topic, payload);
        });
        log_(
            QStringLiteral("taking commands on %1/BUS/ADDRESS: %2")
                .arg(config_.commands.topic, config_.commands.allowedCodes.join(QLatin1Char(' '))));
    } else {
        log_(QStringLiteral("read-only: no command topic configured"));
    }
    mqtt_->Publish(stateTopic, kOnline.toUtf8(), true);
    // Kept by the link like every retained message, so every connection sends them again.
    for (const DiscoveryMessage& m : HomeAssistantDiscovery(config_)) {
        mqtt_->Publish(m.topic, m.payload, true);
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
        b.poller->Start();
    }
    reopenTimer_.start();
    running_ = true;
    return true;
}

void Gateway::Stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    reopenTimer_.stop();
    std::vector<std::pair<QString, QByteArray>> farewell;
    // All at once: a poller in the middle of an exchange ends after it.
    for (Bus& b : buses_) {
        b.poller->RequestStop();
    }
    for (Bus& b : buses_) {
        b.poller->Stop();
        for (const QString& topic : b.poller->AvailabilityTopics()) {
            farewell.emplace_back(topic, kOffline.toUtf8());
        }
    }
    farewell.emplace_back(GatewayStateTopic(config_.broker.topicPrefix, config_.broker.clientId),
                          kOffline.toUtf8());
    mqtt_->Stop(farewell);
    for (Bus& b : buses_) {
        b.link->Close();
    }
    log_(QStringLiteral("stopped"));
}

void Gateway::Publish(const QString& topic, const QByteArray& payload, bool retained) {
    mqtt_->Publish(topic, payload, retained);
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

void Gateway::OnCommandMessage(const QString& topic, const QByteArray& payload) {
    // COMMAND_TOPIC/BUS/ADDRESS; the subscription guarantees the two levels.
    const QStringList tail = topic.mid(config_.commands.topic.size() + 1).split(QLatin1Char('/'));
    const QString text = QString::fromUtf8(payload);
    bool ok = false;
    const int address = tail.value(1).toInt(&ok);
    for (Bus& b : buses_) {
        if (ok && tail.size() == 2 && b.config.name == tail[0]) {
            b.poller->QueueCommand(address, text);
            return;
        }
    }
    log_(QStringLiteral("command on %1 ignored: no such bus and address").arg(topic));
}
