#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "gateway_config.h"
#include "gateway_log.h"
#include "outbox.h"
#include "publish_sink.h"
#include "tls_failure.h"

struct mosquitto;
struct mosquitto_message;

// Bounds and pauses of the broker link; the defaults suit a line, tests shorten them.
struct MqttTuning {
    // Messages handed to the library and not yet acknowledged (QoS 1) or not yet written
    // (QoS 0), each with a window of its own, so that a burst of states waiting for their
    // acknowledgements never holds up the status stream. The rest wait in the outbox, where a
    // newer value replaces an older one.
    int maxUnconfirmed = 32;
    int maxUnwritten = 8;
    // What may wait unsent in the socket (TCP_NOTSENT_LOWAT): on a slow link the rest waits in
    // the outbox, where a newer value replaces an older one, instead of in the kernel, where it
    // would go out however old it is and hold up the keep-alive.
    int unsentBytes = 512;
    size_t eventLimit = 256;  // command results waiting for the broker
    // An attempt without the broker's answer within this is given up and retried.
    std::chrono::milliseconds connectTimeout{10000};
    // A clean stop waits this long for the broker to confirm the "offline" messages.
    std::chrono::milliseconds farewellWait{1000};
    // Every state (availability) is published again at this interval.
    std::chrono::milliseconds stateRepublish{60000};
    // MQTT 5 first (its subscription options keep retained commands apart); 3.1.1 when the
    // broker refuses it, or when this is false.
    bool mqtt5 = true;
    // Another client with the same client id: the wait before trying again, and how short a
    // connection is that counts as cut at once.
    std::chrono::milliseconds takenOverWait{60000};
    std::chrono::milliseconds shortSession{3000};
    int shortSessionsInRow = 3;
};

// The gateway's connection to the broker over libmosquitto, on a thread of its own that alone
// touches the library. Every attempt uses a new client, so nothing queued for an old connection
// is sent after the latest state; the outbox keeps the latest of every retained topic and sends
// all of them after each (re)connection. Publish and Subscribe may be called from any thread.
class MqttLink {
  public:
    // `retained`: the broker kept the message and hands it to every new subscription.
    using MessageHandler =
        std::function<void(const QString& topic, const QByteArray& payload, bool retained)>;

    MqttLink(BrokerConfig broker, LogSink log, MqttTuning tuning = {});
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Before Start: the last will and the handler of subscribed messages (called on the
    // link's thread).
    void SetWill(const QString& topic, const QByteArray& payload);
    void SetMessageHandler(MessageHandler handler);

    // Checks the settings with the library and starts connecting; false only for a setting
    // the library refuses (bad TLS files, ...). A broker that cannot be reached is retried
    // with back-off.
    bool Start(QString* error);
    // Subscribes now if connected, and on every connection from then on.
    void Subscribe(const QString& filter);
    // Ends the link within about farewellWait: if connected, publishes the farewell messages
    // (QoS 1, retained), waits for the broker to confirm them, then disconnects. Nothing
    // published afterwards is sent.
    void Stop(const std::vector<std::pair<QString, QByteArray>>& farewell);

    void Publish(const QString& topic, const QByteArray& payload, Delivery delivery);
    bool IsConnected() const { return connected_; }
    uint64_t PublishedCount() const { return published_; }
    uint64_t ReconnectCount() const { return reconnects_; }
    const Outbox& Queue() const { return outbox_; }

  private:
    struct ClientDeleter {
        void operator()(mosquitto* client) const;
    };
    using Client = std::unique_ptr<mosquitto, ClientDeleter>;

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc, const void* properties);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    // The library's error lines: the cause of a TLS failure is logged from them.
    static void OnLibraryLog(mosquitto* client, void* self, int level, const char* text);

    // A client with every setting applied, or null with the reason.
    Client NewClient(QString* error);
    void Run();
    // One attempt to connect; false when it failed at once.
    bool Attempt();
    // Bounds what waits unsent in the new connection's socket.
    void BoundSocket();
    // Drops the client after a failure and schedules the next attempt.
    void GiveUp(const QString& why);
    void SubscribeNew();
    void Pump();
    void SayFarewell();
    // Waits for a stop or the deadline; false when stopped.
    bool WaitUntil(std::chrono::steady_clock::time_point until);
    QString Where() const;

    const BrokerConfig broker_;
    const LogSink log_;
    const MqttTuning tuning_;
    QString willTopic_;
    QByteArray willPayload_;
    MessageHandler handler_;
    TlsFailureText tlsFailure_;  // on the link's thread only
    Outbox outbox_;

    std::thread thread_;
    std::mutex lock_;  // guards stop_, farewell_ and subscriptions_
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::pair<QString, QByteArray>> farewell_;
    std::vector<QString> subscriptions_;

    // The link thread's own.
    Client client_;
    bool refused_ = false;
    std::chrono::steady_clock::time_point connectDeadline_;
    std::chrono::steady_clock::time_point nextAttempt_;
    std::chrono::steady_clock::time_point nextRepublish_;
    int backoffMs_ = 0;
    int attempts_ = 0;
    bool everConnected_ = false;
    bool mqtt5_ = true;
    int disconnectReason_ = 0;  // the broker's (under MQTT 5) or the library's
    std::chrono::steady_clock::time_point connectedAt_;
    int shortSessions_ = 0;  // connections in a row cut at once
    bool unsentBoundFailed_ = false;
    size_t subscribed_ = 0;
    int unwritten_ = 0;
    std::set<int> unconfirmed_;  // QoS 1 message ids
    uint64_t reportedDrops_ = 0;
    std::map<int, OutgoingMessage> unconfirmedEvents_;  // by message id
    std::set<int> unconfirmedFarewell_;

    std::atomic<bool> connected_{false};
    std::atomic<uint64_t> published_{0};
    std::atomic<uint64_t> reconnects_{0};
};
