/*
 * Runs a real mosquitto process for a test, records its traffic through a libmosquitto client, and
 * makes short-lived certificates with the openssl program. Start turns the options set beforehand
 * into a config file in the broker's temporary folder, launches the process and returns once the
 * plain port accepts a connection. The ports survive Stop, so a client can find a restarted broker
 * where it was. A watcher's callbacks run on libmosquitto's network thread and fill its maps under
 * one mutex; the getters copy results out under the same mutex.
 */
#include "broker_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

// Port 0 lets the kernel choose a free port. The probe stops listening on return, so that the
// broker can bind the number itself; 0 means that none could be had.
int FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

// A completed TCP connection is enough here, no MQTT is spoken. The wait is bounded at 200 ms so
// that the loop in Start keeps its pace.
bool Accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

// The user the broker runs as: started by root it would otherwise drop to a user that cannot
// read the test's key files.
QString CurrentUser() {
    // The effective user counts, since file access is judged by it. A user id without a passwd
    // entry gives null, hence the fallback.
    const passwd* entry = getpwuid(geteuid());
    return entry == nullptr ? QStringLiteral("root") : QString::fromLocal8Bit(entry->pw_name);
}

}  // namespace

QString TestBroker::Program() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // The second search covers the sbin folders, which are often absent from an ordinary user's
    // PATH.
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(
            QStringLiteral("mosquitto"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }
    return found;
}

QByteArray CommandJson(const QString& text, const QString& id, const QDateTime& issued) {
    // Shared by all callers in the process: two commands made in the same millisecond still
    // differ, as in test-5000-0 and test-5000-1. A given id does not advance it.
    static std::atomic<int> next{0};
    QJsonObject o;
    o[QStringLiteral("id")] = id.isEmpty() ? QStringLiteral("test-%1-%2")
                                                 .arg(QDateTime::currentMSecsSinceEpoch())
                                                 .arg(next.fetch_add(1))
                                           : id;
    o[QStringLiteral("command")] = text;
    // Converted to UTC first, so 10:00 at two hours ahead of UTC goes out as 08:00 with a trailing
    // Z.
    o[QStringLiteral("issued")] = issued.toUTC().toString(Qt::ISODateWithMs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TestBroker::TestBroker() = default;

void TestBroker::UseTls(const QString& certFile, const QString& keyFile) {
    tlsCert_ = certFile;
    tlsKey_ = keyFile;
}

TestBroker::~TestBroker() {
    // Ends the broker while its folder still exists: dir_ is removed only after this body, when
    // the members are destroyed.
    Stop();
}

bool TestBroker::Start(QString* error) {
    if (port_ == 0) {
        port_ = FreeLoopbackPort();
    }
    const QString path = dir_.filePath(QStringLiteral("mosquitto.conf"));
    QFile conf(path);
    // Written anew at each start, so options changed between Stop and Start take effect.
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // No persistence unless asked for: a restarted broker knows nothing until the gateway tells
    // it again.
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port_).toUtf8());
    if (persistence_) {
        // As the test's user: started by root it would drop to one that cannot write there.
        conf.write(QStringLiteral("user %1\npersistence true\npersistence_location %2/\n")
                       .arg(CurrentUser(), dir_.path())
                       .toUtf8());
    } else {
        conf.write("persistence false\n");
    }
    // The client id is built from this broker's own port, which stays the same over a restart: a
    // broker on 1883 is bridge-1883 each time. With cleansession false the remote side finds the
    // kept session by that id.
    if (bridgePort_ != 0) {
        conf.write(QStringLiteral("connection plant\naddress 127.0.0.1:%1\n"
                                  "remote_clientid bridge-%2\ncleansession false\n"
                                  "restart_timeout 1\n")
                       .arg(bridgePort_)
                       .arg(port_)
                       .toUtf8());
        // Mosquitto applies topic lines to the connection above them, so they must follow it. An
        // entry holds what comes after the word: "# out 1" becomes "topic # out 1".
        for (const QString& line : bridgeTopics_) {
            conf.write((QStringLiteral("topic ") + line + QLatin1Char('\n')).toUtf8());
        }
    }
    // The certificate options belong to the listener line before them, so this block opens a
    // second listener and the plain one stays without TLS. Its port is also chosen once and kept.
    if (!tlsCert_.isEmpty()) {
        if (tlsPort_ == 0) {
            tlsPort_ = FreeLoopbackPort();
        }
        conf.write(QStringLiteral("user %1\nlistener %2 127.0.0.1\ncertfile %3\nkeyfile %4\n")
                       .arg(CurrentUser())
                       .arg(tlsPort_)
                       .arg(tlsCert_, tlsKey_)
                       .toUtf8());
    }
    // Closing flushes the text to disk; the broker reads the file as soon as it starts.
    conf.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(Program(), {QStringLiteral("-c"), path});
    if (!process_.waitForStarted(5000)) {
        *error = QStringLiteral("mosquitto did not start: %1").arg(process_.errorString());
        return false;
    }
    // A started process need not be listening yet, so the port is tried about every 50 ms for up
    // to 10 seconds. Only the plain port is tried.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (Accepts(port_)) {
            return true;
        }
        if (process_.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(50);
    }
    *error = QStringLiteral("mosquitto does not listen on %1: %2")
                 .arg(port_)
                 .arg(QString::fromLocal8Bit(process_.readAll()));
    return false;
}

void TestBroker::Stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // A polite end first: on SIGTERM mosquitto closes down in order and saves its store when
    // persistence is on. The kill is for a broker that has not ended after 5 seconds.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    log_ += QString::fromLocal8Bit(process_.readAll());
}

QString TestBroker::Log() {
    // Reading takes the output out of the process, so it is added to what was kept before. The
    // text therefore runs on over restarts.
    log_ += QString::fromLocal8Bit(process_.readAll());
    return log_;
}

TestWatcher::TestWatcher(int port, const QString& filter, bool keepHistory)
    : filter_(filter.toUtf8()), keepHistory_(keepHistory) {
    mosquitto_lib_init();
    // Without a client id the library makes one up, which requires a clean session. The callbacks
    // get this object's address as `self`.
    client_ = mosquitto_new(nullptr, true, this);
    // Both callbacks are in place before the network thread starts, so the broker's first answer
    // is not missed.
    mosquitto_connect_callback_set(client_, &TestWatcher::OnConnect);
    mosquitto_message_callback_set(client_, &TestWatcher::OnMessage);
    mosquitto_connect(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
}

TestWatcher::~TestWatcher() {
    // The order matters: the network thread must have ended before the client is freed, and the
    // maps and the mutex outlive both because members go after this body.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

void TestWatcher::OnConnect(mosquitto* client, void* self, int rc) {
    auto* watcher = static_cast<TestWatcher*>(self);
    if (rc == 0) {
        // Subscribing here rather than in the constructor renews the subscription after a
        // reconnection, since a clean session forgets it. `connected_` means that the subscription
        // was requested, not that the broker has confirmed it.
        mosquitto_subscribe(client, nullptr, watcher->filter_.constData(), 1);
        std::lock_guard lock(watcher->lock_);
        watcher->connected_ = true;
    }
}

void TestWatcher::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* watcher = static_cast<TestWatcher*>(self);
    std::lock_guard lock(watcher->lock_);
    ++watcher->received_;
    const QString topic = QString::fromUtf8(message->topic);
    // Copied, because the library frees the message after the callback. A cleared retained topic
    // comes with length 0, and Latest then looks as if nothing came; Received and Count still show
    // it.
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    watcher->latest_[topic] = payload;
    watcher->latestQos_[topic] = message->qos;
    if (watcher->keepHistory_) {
        watcher->history_[topic].append(payload);
        watcher->sequence_.emplace_back(topic, payload);
    }
    // Counted with or without history: after "on", "off", "on" the count of "on" is 2 and that of
    // "off" is 1.
    ++watcher->counts_[{topic, payload}];
}

bool TestWatcher::Connected() const {
    std::lock_guard lock(lock_);
    return connected_;
}

QByteArray TestWatcher::Latest(const QString& topic) const {
    std::lock_guard lock(lock_);
    const auto it = latest_.find(topic);
    return it == latest_.end() ? QByteArray() : it->second;
}

int TestWatcher::LatestQos(const QString& topic) const {
    std::lock_guard lock(lock_);
    const auto it = latestQos_.find(topic);
    // 0 is a real QoS, so a topic without messages needs another value.
    return it == latestQos_.end() ? -1 : it->second;
}

QList<QByteArray> TestWatcher::History(const QString& topic) const {
    std::lock_guard lock(lock_);
    const auto it = history_.find(topic);
    return it == history_.end() ? QList<QByteArray>() : it->second;
}

std::vector<std::pair<QString, QByteArray>> TestWatcher::Sequence() const {
    std::lock_guard lock(lock_);
    return sequence_;
}

std::map<QString, QByteArray> TestWatcher::Snapshot() const {
    std::lock_guard lock(lock_);
    return latest_;
}

qint64 TestWatcher::Received() const {
    std::lock_guard lock(lock_);
    return received_;
}

int TestWatcher::Count(const QString& topic, const QByteArray& payload) const {
    std::lock_guard lock(lock_);
    const auto it = counts_.find({topic, payload});
    return it == counts_.end() ? 0 : it->second;
}

void TestWatcher::Publish(const QString& topic, const QByteArray& payload, bool retained) {
    // Sent with QoS 1, but the call does not wait for the broker's acknowledgement. An empty
    // retained payload clears what the broker keeps for the topic.
    mosquitto_publish(client_, nullptr, topic.toUtf8().constData(),
                      static_cast<int>(payload.size()), payload.constData(), 1, retained);
}

// `done` runs on the calling thread after each round of events, possibly many times. The last call
// after the loop catches a condition met during the final sleep, and with a bound of 0 it is the
// only one.
bool PumpUntil(const std::function<bool()>& done, int boundMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) {
            return true;
        }
        QThread::msleep(10);
    }
    return done();
}

QString TestCertificates::Program() {
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

bool TestCertificates::Run(const QStringList& arguments, QString* error) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(Program(), arguments);
    // waitForFinished is also false when openssl could not be started. The exit code says
    // something only after a normal exit, so it is checked last.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error =
            QStringLiteral("openssl %1 failed: %2")
                .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

// Writes a self-signed certificate to NAME.pem and its key to NAME.key. The key has no passphrase,
// so nothing stops to ask for one.
bool TestCertificates::MakeCa(const char* name, const QString& subject, QString* error) {
    const QString base = QString::fromLatin1(name);
    return Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                "-keyout", dir_.filePath(base + ".key"), "-out", dir_.filePath(base + ".pem")},
               error);
}

// Makes a key and a signing request, then has the CA named "ca" sign it. The alternative names
// come from a file at the signing step, because by default openssl does not copy them from the
// request.
bool TestCertificates::MakeServer(const char* name, const QString& commonName,
                                  const QString& altNames, QString* error) {
    const QString base = QString::fromLatin1(name);
    const QString extensions = dir_.filePath(base + ".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(extensions);
        return false;
    }
    ext.write(QStringLiteral("subjectAltName=%1\n").arg(altNames).toUtf8());
    ext.close();
    return Run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + commonName, "-keyout",
                dir_.filePath(base + ".key"), "-out", dir_.filePath(base + ".csr")},
               error) &&
           Run({"x509", "-req", "-days", "2", "-in", dir_.filePath(base + ".csr"), "-CA", CaFile(),
                "-CAkey", Path("ca.key"), "-CAcreateserial", "-extfile", extensions, "-out",
                dir_.filePath(base + ".pem")},
               error);
}

// The first CA must exist before either server certificate can be signed. The first failure ends
// the chain, and `error` holds its reason.
bool TestCertificates::Make(QString* error) {
    return MakeCa("ca", QStringLiteral("/CN=zr test CA"), error) &&
           MakeCa("other-ca", QStringLiteral("/CN=zr other CA"), error) &&
           MakeServer("server", QStringLiteral("localhost"),
                      QStringLiteral("DNS:localhost,IP:127.0.0.1"), error) &&
           MakeServer("wrong-name", QStringLiteral("elsewhere.invalid"),
                      QStringLiteral("DNS:elsewhere.invalid"), error);
}
