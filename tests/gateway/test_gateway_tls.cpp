// The gateway over TLS against a real Mosquitto broker with certificates the test makes: a good
// certificate connects, and every failure is logged with its cause.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <mutex>

#include "broker_fixture.h"
#include "gateway.h"
#include "gateway_topics.h"
#include "simulated_buses.h"

namespace {

constexpr int kWaitMs = 10000;

// What the gateway meets at its port: the right certificate, one issued for another name, or a
// listener that does not speak TLS at all.
enum class Served { GoodCertificate, WrongName, PlainPort };

// One connection attempt and its outcome. `logged` also selects the branch of the test: null
// expects a connection, a text expects that cause and no connection.
struct TlsCase {
    const char* name;
    Served served;
    bool trustOtherCa;   // the gateway trusts a CA that did not sign the broker's certificate
    const char* logged;  // a part of the cause logged (%1 the port); nullptr: it connects
    const char* absent;  // not logged; nullptr: no such check
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class GatewayTls : public ::testing::TestWithParam<TlsCase> {};

TEST_P(GatewayTls, ConnectsOrLogsTheCause) {
    // Needs both programs: openssl makes the certificates afresh for each case, mosquitto serves
    // them.
    if (TestBroker::Program().isEmpty() || TestCertificates::Program().isEmpty()) {
        GTEST_SKIP() << "mosquitto or openssl is not installed (scripts/install-deps.sh installs "
                        "both); the TLS tests need a real broker and certificates";
    }
    const TlsCase& c = GetParam();
    TestCertificates certificates;
    QString error;
    ASSERT_TRUE(certificates.Make(&error)) << error.toStdString();
    TestBroker broker;
    if (c.served == Served::WrongName) {
        broker.UseTls(certificates.WrongNameCert(), certificates.WrongNameKey());
    } else {
        // Also used for the plain-port case: the broker has its TLS listener there too, and only
        // the gateway is sent to the other port.
        broker.UseTls(certificates.ServerCert(), certificates.ServerKey());
    }
    ASSERT_TRUE(broker.Start(&error)) << error.toStdString();

    SimulatedBuses sims;
    BusConfig bus;
    bus.name = QStringLiteral("line");
    bus.stations = {{StationModel::Di3420, 3420, 1}};
    ASSERT_TRUE(sims.Add(bus, &error)) << error.toStdString();
    GatewayConfig config;
    config.buses = sims.Buses();
    config.intervalMs = 200;
    config.broker.host = QStringLiteral("127.0.0.1");
    // The broker listens on two ports. Sending a TLS client to the plain one gives the handshake
    // failure of the last case.
    config.broker.port = c.served == Served::PlainPort ? broker.Port() : broker.TlsPort();
    config.broker.clientId = QStringLiteral("gw-tls");
    config.broker.topicPrefix = QStringLiteral("zrtls");
    config.broker.retryMinMs = 100;
    config.broker.retryMaxMs = 400;
    // Set in every case, the plain port included, so the gateway tries TLS each time. The other
    // CA's file is valid in itself; it just did not sign the broker's certificate.
    config.broker.tlsCaFile = c.trustOtherCa ? certificates.OtherCaFile() : certificates.CaFile();

    // The gateway may log from a thread of its own while the test reads, so both sides take the
    // lock. Lock and list are declared before the gateway, whose callback refers to them, and so
    // outlive it.
    std::mutex logLock;
    QStringList log;
    // The watcher reads what came in over TLS on the broker's plain listener.
    TestWatcher watcher(broker.Port(), QStringLiteral("zrtls/#"));
    auto gateway = std::make_unique<Gateway>(config, [&](const QString& line) {
        std::lock_guard lock(logLock);
        log << line;
    });
    // Succeeds in the failing cases too: a refused handshake is not an error of Start but shows up
    // later in the log.
    ASSERT_TRUE(gateway->Start(&error)) << error.toStdString();
    // Returns a joined copy made under the lock, so the caller can search it without holding the
    // lock.
    const auto logged = [&] {
        std::lock_guard lock(logLock);
        return log.join(QLatin1Char('\n'));
    };
    const QString availability = AvailabilityTopic(QStringLiteral("zrtls"), bus.name, 1);

    if (c.logged == nullptr) {
        EXPECT_TRUE(PumpUntil([&] { return watcher.Latest(availability) == "online"; }, kWaitMs))
            << logged().toStdString();
        EXPECT_TRUE(gateway->BrokerConnected());
        // A good connection must not log anything about TLS, or the causes below would lose their
        // meaning.
        EXPECT_FALSE(logged().contains(QStringLiteral("TLS"))) << logged().toStdString();
    } else {
        // replace() and not arg(), as it leaves a text without %1 alone; only the name mismatch
        // case carries the port.
        const QString cause = QString::fromLatin1(c.logged).replace(
            QStringLiteral("%1"), QString::number(config.broker.port));
        EXPECT_TRUE(PumpUntil([&] { return logged().contains(cause); }, kWaitMs))
            << logged().toStdString();
        EXPECT_FALSE(gateway->BrokerConnected());
        // The watcher is on the plain listener and would see any message, so an empty topic
        // confirms that nothing got through before the failure.
        EXPECT_TRUE(watcher.Latest(availability).isEmpty());
        // Keeps the two certificate errors apart: a wrong name must not be reported as an unknown
        // authority, nor the other way round.
        if (c.absent != nullptr) {
            EXPECT_FALSE(logged().contains(QString::fromLatin1(c.absent)))
                << logged().toStdString();
        }
    }
    gateway.reset();  // before the broker and the buses it talks to
}

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayTls,
    ::testing::Values(
        TlsCase{"GoodCertificate", Served::GoodCertificate, false, nullptr, nullptr},
        TlsCase{"NameMismatch", Served::WrongName, false,
                "broker 127.0.0.1:%1: TLS: the broker's certificate is not issued for 127.0.0.1 "
                "(name mismatch)",
                "cannot be verified"},
        TlsCase{"UnknownAuthority", Served::GoodCertificate, true,
                "TLS: the broker's certificate cannot be verified: unable to get local issuer "
                "certificate",
                "name mismatch"},
        TlsCase{"NotATlsListener", Served::PlainPort, false,
                "TLS: the handshake failed: unexpected eof while reading (is the port a TLS "
                "listener?)",
                nullptr}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

}  // namespace
