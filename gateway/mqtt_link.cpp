#include "mqtt_link.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kQos = 1;

// libmosquitto's global set-up, once per process while any link exists.
struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
};

void UseLibrary() {
    static LibraryUse use;
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

}  // namespace

MqttLink::MqttLink(BrokerConfig broker, LogSink log)
    : broker_(std::move(broker)), log_(std::move(log)) {}

MqttLink::~MqttLink() {
    Stop({});
    if (client_ != nullptr) {
        mosquitto_destroy(client_);
    }
}

void MqttLink::SetWill(const QString& topic, const QByteArray& payload) {
    willTopic_ = topic;
    willPayload_ = payload;
}

void MqttLink::AddSubscription(const QString& filter) {
    subscriptions_.push_back(filter);
}

void MqttLink::SetMessageHandler(MessageHandler handler) {
    handler_ = std::move(handler);
}

QString MqttLink::Where() const {
    return QStringLiteral("%1:%2").arg(broker_.host).arg(broker_.port);
}

bool MqttLink::Start(QString* error) {
    UseLibrary();
    const auto fail = [error](const QString& what, int rc) {
        if (error != nullptr) {
            *error = what + QStringLiteral(": ") + QString::fromUtf8(mosquitto_strerror(rc));
        }
        return false;
    };
    client_ = mosquitto_new(Utf8(broker_.clientId).constData(), true, this);
    if (client_ == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot create the MQTT client");
        }
        return false;
    }
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, &MqttLink::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MqttLink::OnDisconnect);
    mosquitto_message_callback_set(client_, &MqttLink::OnMessage);
    int rc = MOSQ_ERR_SUCCESS;
    if (!willTopic_.isEmpty()) {
        rc = mosquitto_will_set(client_, Utf8(willTopic_).constData(),
                                static_cast<int>(willPayload_.size()), willPayload_.constData(),
                                kQos, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("last will refused"), rc);
        }
    }
    if (!broker_.username.isEmpty()) {
        rc = mosquitto_username_pw_set(
            client_, Utf8(broker_.username).constData(),
            broker_.password.isEmpty() ? nullptr : Utf8(broker_.password).constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("user name refused"), rc);
        }
    }
    if (broker_.UsesTls()) {
        const auto orNull = [](const QByteArray& b) {
            return b.isEmpty() ? nullptr : b.constData();
        };
        const QByteArray caFile = Utf8(broker_.tlsCaFile);
        const QByteArray caPath = Utf8(broker_.tlsCaPath);
        const QByteArray cert = Utf8(broker_.tlsCertFile);
        const QByteArray key = Utf8(broker_.tlsKeyFile);
        rc = mosquitto_tls_set(client_, orNull(caFile), orNull(caPath), orNull(cert), orNull(key),
                               nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("TLS settings refused"), rc);
        }
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MqttLink::Stop(const std::vector<std::pair<QString, QByteArray>>& farewell) {
    if (!thread_.joinable()) {
        return;
    }
    if (connected_) {
        std::lock_guard lock(cacheLock_);
        for (const auto& [topic, payload] : farewell) {
            retained_[topic] = payload;
            SendLocked(topic, payload, true);
        }
    }
    {
        std::lock_guard lock(stopLock_);
        stop_ = true;
    }
    stopCv_.notify_all();
    thread_.join();
}

bool MqttLink::Pause(int ms) {
    std::unique_lock lock(stopLock_);
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void MqttLink::Run() {
    int backoff = broker_.retryMinMs;
    bool reportedDown = false;
    while (!stop_) {
        if (!connected_) {
            refused_ = false;
            const int rc = mosquitto_connect(client_, Utf8(broker_.host).constData(), broker_.port,
                                             broker_.keepAliveSeconds);
            if (rc != MOSQ_ERR_SUCCESS) {
                log_(QStringLiteral("broker %1 cannot be reached (%2); next try in %3 ms")
                         .arg(Where(),
                              QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? std::strerror(errno)
                                                                     : mosquitto_strerror(rc)))
                         .arg(backoff));
                reportedDown = true;
                if (!Pause(backoff)) {
                    break;
                }
                backoff = std::min(backoff * 2, broker_.retryMaxMs);
                continue;
            }
            // The connection is up at the socket; the broker's answer comes in the loop.
            while (!stop_ && !connected_ && !refused_) {
                if (mosquitto_loop(client_, 100, 1) != MOSQ_ERR_SUCCESS) {
                    break;
                }
            }
            if (!connected_) {
                if (!Pause(backoff)) {
                    break;
                }
                backoff = std::min(backoff * 2, broker_.retryMaxMs);
                continue;
            }
            backoff = broker_.retryMinMs;
            reportedDown = false;
        }
        const int rc = mosquitto_loop(client_, 100, 1);
        if (rc != MOSQ_ERR_SUCCESS && !stop_) {
            connected_ = false;
            if (!reportedDown) {
                log_(QStringLiteral("lost the broker %1 (%2); reconnecting")
                         .arg(Where(), QString::fromUtf8(mosquitto_strerror(rc))));
                reportedDown = true;
            }
            if (!Pause(backoff)) {
                break;
            }
        }
    }
    if (connected_) {
        mosquitto_disconnect(client_);
        // Lets the queued farewell and the disconnect go out.
        for (int i = 0; i < 10 && mosquitto_want_write(client_); ++i) {
            mosquitto_loop(client_, 50, 1);
        }
    }
    connected_ = false;
}

void MqttLink::OnConnect(mosquitto* client, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    if (rc != 0) {
        link->refused_ = true;
        link->log_(QStringLiteral("broker %1 refused the connection: %2")
                       .arg(link->Where(), QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    for (const QString& filter : link->subscriptions_) {
        mosquitto_subscribe(client, nullptr, Utf8(filter).constData(), kQos);
    }
    {
        // Every retained topic again, in the order kept; new publishes wait for the replay.
        std::lock_guard lock(link->cacheLock_);
        link->connected_ = true;
        for (const auto& [topic, payload] : link->retained_) {
            link->SendLocked(topic, payload, true);
        }
    }
    link->log_(
        QStringLiteral("connected to broker %1 as %2").arg(link->Where(), link->broker_.clientId));
}

void MqttLink::OnDisconnect(mosquitto*, void* self, int) {
    static_cast<MqttLink*>(self)->connected_ = false;
}

void MqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* link = static_cast<MqttLink*>(self);
    if (link->handler_ && message != nullptr && message->topic != nullptr) {
        link->handler_(QString::fromUtf8(message->topic),
                       QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                       message->retain);
    }
}

void MqttLink::Publish(const QString& topic, const QByteArray& payload, bool retained) {
    std::lock_guard lock(cacheLock_);
    if (retained) {
        retained_[topic] = payload;
    }
    if (connected_) {
        SendLocked(topic, payload, retained);
    }
}

bool MqttLink::SendLocked(const QString& topic, const QByteArray& payload, bool retained) {
    const int rc =
        mosquitto_publish(client_, nullptr, Utf8(topic).constData(),
                          static_cast<int>(payload.size()), payload.constData(), kQos, retained);
    if (rc == MOSQ_ERR_SUCCESS) {
        ++published_;
        return true;
    }
    return false;
}
