#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <mutex>

struct mosquitto;

// A real Mosquitto broker on a free loopback port, started and stopped by the test. Only
// loopback: the listener is bound to 127.0.0.1.
class TestBroker {
  public:
    // The broker program, or empty when Mosquitto is not installed.
    static QString Program();

    TestBroker();
    ~TestBroker();
    // Starts on a free port the first time and on the same port after Stop.
    bool Start(QString* error);
    void Stop();
    int Port() const { return port_; }
    // What the broker has logged so far (connections, disconnections, ...).
    QString Log();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString log_;
    int port_ = 0;
};

// A client that records the latest message of every topic under a filter, and publishes.
class TestWatcher {
  public:
    // With `keepHistory`, every message of every topic is kept, not just the latest.
    explicit TestWatcher(int port, const QString& filter, bool keepHistory = false);
    ~TestWatcher();
    bool Connected() const;
    QByteArray Latest(const QString& topic) const;  // empty when none came
    std::map<QString, QByteArray> Snapshot() const;
    qint64 Received() const;                                // messages since the start
    QList<QByteArray> History(const QString& topic) const;  // with keepHistory
    int LatestQos(const QString& topic)
        const;  // as delivered: the lower of publish and subscribe; -1 when none
    void Publish(const QString& topic, const QByteArray& payload, bool retained = false);

  private:
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* message);
    static void OnConnect(mosquitto*, void* self, int rc);

    QByteArray filter_;
    mosquitto* client_ = nullptr;
    mutable std::mutex lock_;
    std::map<QString, QByteArray> latest_;
    std::map<QString, int> latestQos_;
    bool keepHistory_ = false;
    std::map<QString, QList<QByteArray>> history_;
    qint64 received_ = 0;
    bool connected_ = false;
};

// Runs the event loop (the gateway's serial ports need it) until done() or the bound.
bool PumpUntil(const std::function<bool()>& done, int boundMs);
