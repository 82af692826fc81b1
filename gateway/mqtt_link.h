#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gateway_config.h"
#include "gateway_log.h"

struct mosquitto;
struct mosquitto_message;

// The gateway's connection to the broker over libmosquitto, on a thread of its own. Retained
// messages are kept, so that every (re)connection sends the latest of each topic again: a
// broker that was restarted, or that could not be reached at start, gets every station's
// latest state as soon as it is back. Publish may be called from any thread.
class MqttLink {
  public:
    // `retained`: the broker kept the message and hands it to every new subscription.
    using MessageHandler =
        std::function<void(const QString& topic, const QByteArray& payload, bool retained)>;

    MqttLink(BrokerConfig broker, LogSink log);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Before Start: the last will, topics to subscribe on every connection, and their handler
    // (called on the link's thread).
    void SetWill(const QString& topic, const QByteArray& payload);
    void AddSubscription(const QString& filter);
    void SetMessageHandler(MessageHandler handler);

    // Creates the client and starts connecting; false only for a setting the library refuses
    // (bad TLS files, ...). A broker that cannot be reached is retried with back-off.
    bool Start(QString* error);
    // Publishes the farewell messages if connected, disconnects and ends the thread.
    void Stop(const std::vector<std::pair<QString, QByteArray>>& farewell);

    void Publish(const QString& topic, const QByteArray& payload, bool retained);
    bool IsConnected() const { return connected_; }
    uint64_t PublishedCount() const { return published_; }

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    void Run();
    bool SendLocked(const QString& topic, const QByteArray& payload, bool retained);
    // Sleeps unless stopped first; false when stopped.
    bool Pause(int ms);
    QString Where() const;

    BrokerConfig broker_;
    LogSink log_;
    QString willTopic_;
    QByteArray willPayload_;
    std::vector<QString> subscriptions_;
    MessageHandler handler_;

    mosquitto* client_ = nullptr;  // owned; destroyed in the destructor
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> refused_{false};
    std::atomic<uint64_t> published_{0};
    std::mutex stopLock_;
    std::condition_variable stopCv_;

    std::mutex cacheLock_;  // guards retained_ and every publish, so the replay keeps the order
    std::map<QString, QByteArray> retained_;
};
