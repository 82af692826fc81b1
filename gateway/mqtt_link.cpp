/*
 * Keeps one connection to an MQTT broker alive from a single worker thread and moves messages from
 * an outbox to it. Other threads only fill the outbox, append subscription filters or set the stop
 * flag; Run notices these between calls of mosquitto_loop. The library's callbacks run inside
 * those calls, on the same thread, and record what happened in members that Run then acts on. A
 * failure goes through GiveUp, which discards the client and sets the time of the next Attempt.
 * The will and the message handler must be set before Start, and Stop ends the thread after a
 * farewell.
 */
#include "mqtt_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait of one mosquitto_loop call. Neither Publish nor Stop interrupts that call, so on a
// quiet connection either may go unnoticed for about this long.
constexpr int kLoopMs = 50;

// libmosquitto's global set-up, once per process while any link exists.
struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
};

// The local static is built on the first call and destroyed at program exit, so several links
// share one set-up and a later call does nothing.
void UseLibrary() {
    static LibraryUse use;
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

// The library's result as text; `err` is errno right after the call.
QString ErrorText(int rc, int err) {
    return QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? std::strerror(err) : mosquitto_strerror(rc));
}

}  // namespace

void MqttLink::ClientDeleter::operator()(mosquitto* client) const {
    mosquitto_destroy(client);
}

// tlsFailure_ reads broker_.host, not the parameter, which has been moved from by then. This
// relies on broker_ being declared before tlsFailure_ in the class.
MqttLink::MqttLink(BrokerConfig broker, LogSink log, MqttTuning tuning)
    : broker_(std::move(broker)),
      log_(std::move(log)),
      tuning_(tuning),
      tlsFailure_(broker_.host),
      outbox_(tuning.eventLimit) {}

MqttLink::~MqttLink() {
    Stop({});
}

void MqttLink::SetWill(const QString& topic, const QByteArray& payload) {
    willTopic_ = topic;
    willPayload_ = payload;
}

void MqttLink::SetMessageHandler(MessageHandler handler) {
    handler_ = std::move(handler);
}

QString MqttLink::Where() const {
    return QStringLiteral("%1:%2").arg(broker_.host).arg(broker_.port);
}

// Builds a client but does not connect it; the will, the login and the TLS settings must all be in
// place before the connection is opened. On a refused setting the half-built client is freed by
// its unique_ptr and `error` holds the reason. `this` is handed over as the user pointer, which
// the static callbacks cast back to the link.
MqttLink::Client MqttLink::NewClient(QString* error) {
    const auto fail = [error](const QString& what, int rc) {
        *error = what + QStringLiteral(": ") + QString::fromUtf8(mosquitto_strerror(rc));
        return Client();
    };
    Client client(mosquitto_new(Utf8(broker_.clientId).constData(), true, this));
    if (!client) {
        *error = QStringLiteral("cannot create the MQTT client");
        return client;
    }
    mosquitto* c = client.get();
    mosquitto_connect_callback_set(c, &MqttLink::OnConnect);
    mosquitto_publish_callback_set(c, &MqttLink::OnPublish);
    mosquitto_message_callback_set(c, &MqttLink::OnMessage);
    // The protocol version is chosen per client, so a change of mqtt5_ takes effect with the next
    // attempt. The two disconnect callbacks differ in signature; both lambdas lead to the same
    // OnDisconnect.
    if (mqtt5_) {
        mosquitto_int_option(c, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_disconnect_v5_callback_set(
            c, [](mosquitto* m, void* self, int rc, const mosquitto_property* properties) {
                OnDisconnect(m, self, rc, properties);
            });
    } else {
        mosquitto_disconnect_callback_set(
            c, [](mosquitto* m, void* self, int rc) { OnDisconnect(m, self, rc, nullptr); });
    }
    // The outbox bounds what is in flight; the library queues nothing of its own.
    mosquitto_max_inflight_messages_set(c, 0);
    int rc = MOSQ_ERR_SUCCESS;
    if (!willTopic_.isEmpty()) {
        rc = mosquitto_will_set(c, Utf8(willTopic_).constData(),
                                static_cast<int>(willPayload_.size()), willPayload_.constData(), 1,
                                true);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("last will refused"), rc);
        }
    }
    if (!broker_.username.isEmpty()) {
        rc = mosquitto_username_pw_set(
            c, Utf8(broker_.username).constData(),
            broker_.password.isEmpty() ? nullptr : Utf8(broker_.password).constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("user name refused"), rc);
        }
    }
    if (broker_.UsesTls()) {
        const auto orNull = [](const QByteArray& b) {
            return b.isEmpty() ? nullptr : b.constData();
        };
        // Named variables keep the bytes alive until mosquitto_tls_set returns, because orNull
        // hands out pointers into them. An empty setting becomes null, which tells the library
        // that it is not given, whereas "" would be taken as a path.
        const QByteArray caFile = Utf8(broker_.tlsCaFile);
        const QByteArray caPath = Utf8(broker_.tlsCaPath);
        const QByteArray cert = Utf8(broker_.tlsCertFile);
        const QByteArray key = Utf8(broker_.tlsKeyFile);
        rc = mosquitto_tls_set(c, orNull(caFile), orNull(caPath), orNull(cert), orNull(key),
                               nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail(QStringLiteral("TLS settings refused"), rc);
        }
        mosquitto_log_callback_set(c, &MqttLink::OnLibraryLog);
    }
    return client;
}

// The client made here is only a trial: it is destroyed at once, and Attempt builds its own. The
// fields below are set before the thread exists and belong to that thread afterwards, which is why
// no lock is taken for them.
bool MqttLink::Start(QString* error) {
    UseLibrary();
    QString why;
    if (!NewClient(&why)) {  // settings the library refuses stop the start
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    backoffMs_ = broker_.retryMinMs;
    mqtt5_ = tuning_.mqtt5;
    nextAttempt_ = Clock::now();
    nextRepublish_ = Clock::now() + tuning_.stateRepublish;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Only records the filter. The link's thread sends it from SubscribeNew on its next connected
// pass, so the library is not touched from the caller's thread.
void MqttLink::Subscribe(const QString& filter) {
    std::lock_guard lock(lock_);
    subscriptions_.push_back(filter);
}

// Closes the outbox before raising the stop flag, so the farewell works on a queue that is no
// longer being filled. The call blocks until Run has said farewell and returned. A second call, or
// one without a started thread, returns at once; the destructor relies on this after an explicit
// Stop.
void MqttLink::Stop(const std::vector<std::pair<QString, QByteArray>>& farewell) {
    if (!thread_.joinable()) {
        return;
    }
    outbox_.Close();
    {
        std::lock_guard lock(lock_);
        stop_ = true;
        farewell_ = farewell;
    }
    wake_.notify_all();
    thread_.join();
}

void MqttLink::Publish(const QString& topic, const QByteArray& payload, Delivery delivery) {
    outbox_.Put(topic, payload, delivery);
}

// Used for the pause between attempts. The predicate covers both a spurious wake-up and a stop
// raised before the wait began, so a long back-off cannot delay Stop.
bool MqttLink::WaitUntil(Clock::time_point until) {
    std::unique_lock lock(lock_);
    return !wake_.wait_until(lock, until, [this] { return stop_; });
}

void MqttLink::Run() {
    for (;;) {
        {
            std::lock_guard lock(lock_);
            if (stop_) {
                break;
            }
        }
        if (!client_) {
            if (Clock::now() < nextAttempt_) {
                WaitUntil(nextAttempt_);
            } else {
                Attempt();
            }
            continue;
        }
        // Reads, writes, checks the keep-alive and runs the callbacks. errno is saved straight
        // after it, before another call can overwrite it.
        const int rc = mosquitto_loop(client_.get(), kLoopMs, 1);
        const int err = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            // The most telling cause comes first: a reason code sent by the broker, then a missed
            // keep-alive, and only then the library's general error text.
            if (disconnectReason_ >= 128) {
                GiveUp(QStringLiteral("the broker ended the connection: %1")
                           .arg(QString::fromUtf8(mosquitto_reason_string(disconnectReason_))));
            } else if (rc == MOSQ_ERR_KEEPALIVE || disconnectReason_ == MOSQ_ERR_KEEPALIVE) {
                GiveUp(QStringLiteral("keep-alive time-out: no answer from the broker within %1 s")
                           .arg(broker_.keepAliveSeconds));
            } else {
                GiveUp(ErrorText(rc, err));
            }
            continue;
        }
        // OnConnect only sets the flag, because GiveUp destroys the client, and that must not
        // happen inside a callback of the same client.
        if (refused_) {
            GiveUp({});  // OnConnect said why
            continue;
        }
        if (!connected_ && Clock::now() >= connectDeadline_) {
            GiveUp(QStringLiteral("no answer within %1 ms").arg(tuning_.connectTimeout.count()));
            continue;
        }
        // The outbox counts drops from the start, so the difference is reported: with 5 dropped
        // and 3 already reported, the line says 2.
        if (const uint64_t dropped = outbox_.DroppedEvents(); dropped > reportedDrops_) {
            log_(QStringLiteral("%1 command result(s) dropped: more than %2 waited for the broker")
                     .arg(dropped - reportedDrops_)
                     .arg(tuning_.eventLimit));
            reportedDrops_ = dropped;
        }
        if (connected_) {
            SubscribeNew();
            if (Clock::now() >= nextRepublish_) {
                outbox_.MarkStatesPending();
                nextRepublish_ = Clock::now() + tuning_.stateRepublish;
            }
            Pump();
        }
    }
    SayFarewell();
    client_.reset();
    connected_ = false;
}

// Used with client_ empty. The flags of the previous connection are cleared before connecting,
// since the callbacks of the new client write to them. attempts_ is not reset by a success, so the
// logged number counts every attempt since the start.
bool MqttLink::Attempt() {
    ++attempts_;
    QString why;
    client_ = NewClient(&why);
    if (!client_) {
        GiveUp(why);
        return false;
    }
    log_(QStringLiteral("connecting to broker %1 (attempt %2)").arg(Where()).arg(attempts_));
    refused_ = false;
    disconnectReason_ = 0;
    connectDeadline_ = Clock::now() + tuning_.connectTimeout;
    // Without blocking: the socket connects in the loop, which a stop ends at once.
    const int rc = mosquitto_connect_async(client_.get(), Utf8(broker_.host).constData(),
                                           broker_.port, broker_.keepAliveSeconds);
    const int err = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        GiveUp(ErrorText(rc, err));
        return false;
    }
    BoundSocket();
    return true;
}

// Must follow the connect call, as there is no socket before it. Each attempt has a new socket, so
// the option is set anew each time. A failure is logged once and does not end the attempt.
void MqttLink::BoundSocket() {
    const int fd = mosquitto_socket(client_.get());
    const int bytes = tuning_.unsentBytes;
    if (fd < 0 || bytes <= 0) {
        return;
    }
    if (setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) != 0) {
        // Without it the kernel's send buffer becomes the queue on a slow link; say so once.
        if (!unsentBoundFailed_) {
            log_(QStringLiteral("cannot bound the socket's unsent bytes (%1); on a slow link the "
                                "status may fall behind")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
            unsentBoundFailed_ = true;
        }
    }
}

// Message ids and counts belong to the client being destroyed, so they are all cleared here; left
// over, they would fill the windows in Pump with acknowledgements that can no longer come. An
// empty `why` means that the cause has already been logged.
void MqttLink::GiveUp(const QString& why) {
    const bool wasConnected = connected_;
    connected_ = false;
    // Results sent but not confirmed go out again on the next connection.
    std::vector<OutgoingMessage> unconfirmed;
    for (auto& [mid, message] : unconfirmedEvents_) {
        unconfirmed.push_back(std::move(message));
    }
    outbox_.PutBack(unconfirmed);
    unconfirmedEvents_.clear();
    unwritten_ = 0;
    unconfirmed_.clear();
    subscribed_ = 0;
    client_.reset();
    // Two clients with one id take the connection from each other at once, over and over:
    // the broker says so under MQTT 5, otherwise only the pattern shows it.
    const bool takenOver = disconnectReason_ == MQTT_RC_SESSION_TAKEN_OVER;
    // Only connections that were established count. With the defaults, the third in a row to end
    // within 3 s is treated as a client id conflict and waits at least 60 s; a longer connection
    // sets the count back to 0, while a failed attempt leaves it alone.
    if (wasConnected) {
        const bool cutAtOnce = Clock::now() - connectedAt_ < tuning_.shortSession;
        shortSessions_ = cutAtOnce ? shortSessions_ + 1 : 0;
    }
    auto wait = std::chrono::milliseconds(backoffMs_);
    if (wasConnected && (takenOver || shortSessions_ >= tuning_.shortSessionsInRow)) {
        wait = std::max(wait, tuning_.takenOverWait);
        log_(QStringLiteral("another client uses client id %1 on broker %2%3; trying again in "
                            "%4 ms (give each gateway its own client_id)")
                 .arg(broker_.clientId, Where(),
                      takenOver ? QStringLiteral(" (the broker: session taken over)")
                                : QStringLiteral(" (%1 connections in a row cut at once)")
                                      .arg(shortSessions_))
                 .arg(wait.count()));
    } else if (wasConnected) {
        log_(QStringLiteral("lost the broker %1 (%2); reconnecting in %3 ms")
                 .arg(Where(), why)
                 .arg(wait.count()));
    } else if (!why.isEmpty()) {
        log_(QStringLiteral("broker %1 cannot be reached (%2); next try in %3 ms")
                 .arg(Where(), why)
                 .arg(wait.count()));
    }
    disconnectReason_ = 0;
    nextAttempt_ = Clock::now() + wait;
    // The wait just used is doubled for the next failure: with limits of 1000 and 30000 ms the
    // waits run 1000, 2000, 4000, 8000, 16000, 30000, 30000. OnConnect returns it to the minimum.
    // After a fallback to 3.1.1 it is 0 here, and the clamp lifts it to the minimum again.
    backoffMs_ = std::clamp(backoffMs_ * 2, broker_.retryMinMs, broker_.retryMaxMs);
}

// subscribed_ is an index into subscriptions_, which only grows, so everything from there on is
// new to this connection. The filters are copied under the lock and sent without it, so that
// Subscribe does not wait for the library.
void MqttLink::SubscribeNew() {
    std::vector<QString> filters;
    {
        std::lock_guard lock(lock_);
        filters.assign(subscriptions_.begin() + static_cast<std::ptrdiff_t>(subscribed_),
                       subscriptions_.end());
    }
    for (const QString& filter : filters) {
        // Under MQTT 5 nothing retained comes at the subscription, and a message keeps the
        // retain flag it was published with, also when a bridge hands it on.
        if (mqtt5_) {
            mosquitto_subscribe_v5(
                client_.get(), nullptr, Utf8(filter).constData(), 1,
                MQTT_SUB_OPT_RETAIN_AS_PUBLISHED | MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
        } else {
            mosquitto_subscribe(client_.get(), nullptr, Utf8(filter).constData(), 1);
        }
        ++subscribed_;
    }
}

// Fills both windows until the outbox has nothing that fits. Latest goes out with QoS 0 and
// retained, Event with QoS 1 and not retained, and other deliveries with QoS 1 and retained. With
// the defaults, 32 messages awaiting acknowledgement close the first window, yet Take(false, true)
// still lets up to 8 Latest messages through.
void MqttLink::Pump() {
    for (;;) {
        const bool confirmedRoom = static_cast<int>(unconfirmed_.size()) < tuning_.maxUnconfirmed;
        const bool latestRoom = unwritten_ < tuning_.maxUnwritten;
        std::optional<OutgoingMessage> m;
        if (confirmedRoom || latestRoom) {
            m = outbox_.Take(confirmedRoom, latestRoom);
        }
        if (!m) {
            return;
        }
        const QByteArray topic = Utf8(m->topic);
        const bool confirmed = m->delivery != Delivery::Latest;
        int mid = 0;
        if (!confirmed) {
            ++unwritten_;  // it may be written, and counted off, within the call
        }
        const int rc = mosquitto_publish(
            client_.get(), &mid, topic.constData(), static_cast<int>(m->payload.size()),
            m->payload.constData(), confirmed ? 1 : 0, m->delivery != Delivery::Event);
        if (rc != MOSQ_ERR_SUCCESS) {
            // The connection is breaking: the next one sends every retained topic again.
            if (!confirmed) {
                --unwritten_;
            }
            // A result is not kept as the latest value of a topic, so it would be lost unless it
            // went back into the outbox.
            if (m->delivery == Delivery::Event) {
                outbox_.PutBack({*m});
            }
            return;
        }
        ++published_;
        if (confirmed) {
            unconfirmed_.insert(mid);
        }
        // The whole message is kept until OnPublish sees its id, so GiveUp can queue it again. If
        // only the acknowledgement was lost, the broker therefore receives that result twice.
        if (m->delivery == Delivery::Event) {
            unconfirmedEvents_.emplace(mid, std::move(*m));
        }
    }
}

// Runs on the link's thread after the main loop has ended. TakeEvent ignores the window of Pump,
// so all waiting results are handed over at once.
void MqttLink::SayFarewell() {
    std::vector<std::pair<QString, QByteArray>> farewell;
    {
        std::lock_guard lock(lock_);
        farewell.swap(farewell_);
    }
    if (!client_ || !connected_) {
        return;  // the last will speaks for the gateway
    }
    // Command results first: every accepted command's final result goes before "offline".
    size_t results = 0;
    while (std::optional<OutgoingMessage> m = outbox_.TakeEvent()) {
        int mid = 0;
        if (mosquitto_publish(client_.get(), &mid, Utf8(m->topic).constData(),
                              static_cast<int>(m->payload.size()), m->payload.constData(), 1,
                              false) == MOSQ_ERR_SUCCESS) {
            unconfirmedFarewell_.insert(mid);
            ++published_;
            ++results;
        }
    }
    for (const auto& [topic, payload] : farewell) {
        int mid = 0;
        if (mosquitto_publish(client_.get(), &mid, Utf8(topic).constData(),
                              static_cast<int>(payload.size()), payload.constData(), 1,
                              true) == MOSQ_ERR_SUCCESS) {
            unconfirmedFarewell_.insert(mid);
            ++published_;
        }
    }
    const size_t sent = farewell.size() + results + unconfirmedEvents_.size();
    const auto deadline = Clock::now() + tuning_.farewellWait;
    // Waits for the results and farewells sent here and for results that Pump had sent earlier.
    // States still unacknowledged in unconfirmed_ do not hold up the stop.
    while ((!unconfirmedFarewell_.empty() || !unconfirmedEvents_.empty()) &&
           Clock::now() < deadline) {
        if (mosquitto_loop(client_.get(), 20, 1) != MOSQ_ERR_SUCCESS) {
            break;
        }
    }
    if (!unconfirmedFarewell_.empty() || !unconfirmedEvents_.empty()) {
        log_(QStringLiteral("broker %1 confirmed %2 of %3 command results and \"offline\" "
                            "messages before the stop")
                 .arg(Where())
                 .arg(sent - unconfirmedFarewell_.size() - unconfirmedEvents_.size())
                 .arg(sent));
    }
    // DISCONNECT, so that the broker does not send the last will on top.
    mosquitto_disconnect(client_.get());
    // The DISCONNECT may still be waiting in the library, so the loop runs on while there is
    // something to write, at most 10 times 20 ms.
    for (int i = 0; i < 10 && mosquitto_want_write(client_.get()); ++i) {
        if (mosquitto_loop(client_.get(), 20, 1) != MOSQ_ERR_SUCCESS) {
            break;
        }
    }
}

// Runs inside mosquitto_loop with the broker's answer. A refusal of the version may carry either
// the old 3.1.1 code or the MQTT 5 one, so both are tested. After that mqtt5_ stays false for the
// later attempts, and the zero back-off lets GiveUp retry without a pause.
void MqttLink::OnConnect(mosquitto*, void* self, int rc) {
    auto* link = static_cast<MqttLink*>(self);
    if (rc != 0 && link->mqtt5_ &&
        (rc == CONNACK_REFUSED_PROTOCOL_VERSION || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION)) {
        link->refused_ = true;
        link->mqtt5_ = false;
        link->backoffMs_ = 0;  // at once again, in 3.1.1
        link->log_(QStringLiteral("broker %1 does not take MQTT 5; using MQTT 3.1.1 (retained "
                                  "commands are then known by their ids and times only)")
                       .arg(link->Where()));
        return;
    }
    if (rc != 0) {
        link->refused_ = true;
        link->log_(QStringLiteral("broker %1 refused the connection: %2")
                       .arg(link->Where(), QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    if (link->everConnected_) {
        ++link->reconnects_;
    }
    link->everConnected_ = true;
    link->connected_ = true;
    link->connectedAt_ = Clock::now();
    link->backoffMs_ = link->broker_.retryMinMs;
    link->log_(
        QStringLiteral("connected to broker %1 as %2").arg(link->Where(), link->broker_.clientId));
    // The client asks for a clean session, so the broker remembers no filter and all of them are
    // sent again from index 0.
    link->subscribed_ = 0;
    link->SubscribeNew();
    // A new session starts empty: every retained topic again, states first.
    link->outbox_.MarkAllPending();
}

// Only stores the code; Run reads it once mosquitto_loop has returned, and GiveUp uses it to
// recognise a takeover.
void MqttLink::OnDisconnect(mosquitto*, void* self, int rc, const void*) {
    // A reason code of the broker's DISCONNECT (128 and up), or the library's own error.
    static_cast<MqttLink*>(self)->disconnectReason_ = rc;
}

// Called for an acknowledged QoS 1 message and for a written QoS 0 one, with nothing but the id to
// tell them apart. An id in neither set is therefore counted as QoS 0. Erasing from
// unconfirmedEvents_ does nothing when the message was a state.
void MqttLink::OnPublish(mosquitto*, void* self, int mid) {
    auto* link = static_cast<MqttLink*>(self);
    if (link->unconfirmedFarewell_.erase(mid) > 0) {
        return;
    }
    if (link->unconfirmed_.erase(mid) > 0) {
        link->unconfirmedEvents_.erase(mid);
        return;
    }
    link->unwritten_ = std::max(0, link->unwritten_ - 1);
}

// Topic and payload are copied because the library's message is valid only during the callback.
// The handler runs on the link's thread, so a slow one holds up sending and the keep-alive too.
void MqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* link = static_cast<MqttLink*>(self);
    if (link->handler_ && message != nullptr && message->topic != nullptr) {
        link->handler_(QString::fromUtf8(message->topic),
                       QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                       message->retain);
    }
}

// Registered only for TLS connections. Lines below error level, and errors for which Describe
// returns nothing, are not logged.
void MqttLink::OnLibraryLog(mosquitto* client, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) {
        return;
    }
    auto* link = static_cast<MqttLink*>(self);
    const QString cause =
        link->tlsFailure_.Describe(QString::fromUtf8(text), mosquitto_ssl_get(client));
    if (!cause.isEmpty()) {
        link->log_(QStringLiteral("broker %1: %2").arg(link->Where(), cause));
    }
}
