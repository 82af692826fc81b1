#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

struct mosquitto;

// A real Mosquitto broker on a free loopback port, started and stopped by the test. Only
// loopback: the listener is bound to 127.0.0.1.
class TestBroker {
  public:
    // The broker program, or empty when Mosquitto is not installed.
    static QString Program();

    TestBroker();
    ~TestBroker();
    // Before Start: a TLS listener beside the plain one, with this server certificate and key
    // (PEM files).
    void UseTls(const QString& certFile, const QString& keyFile);
    // Before Start: keeps retained messages and sessions over a restart, in the test's folder.
    void UsePersistence() { persistence_ = true; }
    // Before Start: a bridge to the broker on `remotePort`, with these `topic ...` lines, a
    // session kept over reconnections (cleansession false), retried every second.
    void BridgeTo(int remotePort, const QStringList& topicLines) {
        bridgePort_ = remotePort;
        bridgeTopics_ = topicLines;
    }
    // Starts on a free port the first time and on the same port after Stop.
    bool Start(QString* error);
    void Stop();
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    // What the broker has logged so far (connections, disconnections, ...).
    QString Log();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString log_;
    int port_ = 0;
    int tlsPort_ = 0;
    QString tlsCert_;
    QString tlsKey_;
    bool persistence_ = false;
    int bridgePort_ = 0;
    QStringList bridgeTopics_;
};

// Certificates made with the openssl program for a test: a CA, a server certificate it signed
// for localhost and 127.0.0.1, and one it signed for another name; a second CA that signed
// nothing here.
class TestCertificates {
  public:
    // The openssl program, or empty when it is not installed.
    static QString Program();
    // False with the reason when a certificate could not be made.
    bool Make(QString* error);
    QString CaFile() const { return Path("ca.pem"); }
    QString OtherCaFile() const { return Path("other-ca.pem"); }
    QString ServerCert() const { return Path("server.pem"); }
    QString ServerKey() const { return Path("server.key"); }
    QString WrongNameCert() const { return Path("wrong-name.pem"); }
    QString WrongNameKey() const { return Path("wrong-name.key"); }

  private:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    bool Run(const QStringList& arguments, QString* error);
    bool MakeCa(const char* name, const QString& subject, QString* error);
    bool MakeServer(const char* name, const QString& commonName, const QString& altNames,
                    QString* error);

    QTemporaryDir dir_;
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
    // Every message of every topic in the order they came, with keepHistory.
    std::vector<std::pair<QString, QByteArray>> Sequence() const;
    int LatestQos(const QString& topic)
        const;  // as delivered: the lower of publish and subscribe; -1 when none
    // How often `payload` came on `topic` since the start: a value that was replaced at once
    // still counts.
    int Count(const QString& topic, const QByteArray& payload) const;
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
    std::vector<std::pair<QString, QByteArray>> sequence_;
    qint64 received_ = 0;
    std::map<std::pair<QString, QByteArray>, int> counts_;
    bool connected_ = false;
};

// A command as a publisher sends it: {"id", "command", "issued"}, with an id of its own (a new
// one unless given) and the time it was issued (now unless given).
QByteArray CommandJson(const QString& text, const QString& id = {},
                       const QDateTime& issued = QDateTime::currentDateTimeUtc());

// Runs the event loop (the gateway's serial ports need it) until done() or the bound.
bool PumpUntil(const std::function<bool()>& done, int boundMs);
