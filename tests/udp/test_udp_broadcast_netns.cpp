// The "ethernet_udp" broadcast end to end on a real subnet: two network namespaces made here,
// joined by a veth pair (10.200.0.1/24 and 10.200.0.2/24); the machine's own network is not
// touched. The console runs in one, a station listens on port 7500 in the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_run.h"
#include "link_frame.h"

namespace {

const QString kConsoleAddress = QStringLiteral("10.200.0.1");
const QString kStationAddress = QStringLiteral("10.200.0.2");
// Both ends have a /24 prefix, so the subnet's broadcast address keeps 10.200.0 and ends in 255.
const QString kBroadcastAddress = QStringLiteral("10.200.0.255");

// Looks in these fixed folders rather than in PATH, which often lacks the sbin folders for
// ordinary users. The result is empty when the tool is not found, and Make() reports that.
QString IpCommand() {
    return QStandardPaths::findExecutable(QStringLiteral("ip"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Two named namespaces with a veth pair between them, removed again (with the pair) when the
// object goes.
class TwoNamespaces {
  public:
    // The process id in both names keeps test runs that overlap from colliding. Nothing is created
    // until Make() is called.
    TwoNamespaces()
        : ip_(IpCommand()),
          console_(QStringLiteral("zr-bcast-%1-c").arg(::getpid())),
          station_(QStringLiteral("zr-bcast-%1-s").arg(::getpid())) {}
    ~TwoNamespaces() {
        // Only names that were really added are in made_, so a Make() that failed halfway still
        // cleans up its own part and leaves a namespace of the same name made by others alone.
        for (const QString& name : made_) {
            Ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
        }
    }
    TwoNamespaces(const TwoNamespaces&) = delete;
    TwoNamespaces& operator=(const TwoNamespaces&) = delete;

    // Empty when both are ready; otherwise why they could not be made.
    QString Make() {
        if (ip_.isEmpty()) {
            return QStringLiteral("iproute2's ip is not installed");
        }
        for (const QString& name : {console_, station_}) {
            const CliRun made = Ip({QStringLiteral("netns"), QStringLiteral("add"), name});
            if (made.exitCode != 0) {
                return QStringLiteral("cannot create a network namespace here (root is needed): ") +
                       made.err.trimmed();
            }
            made_.push_back(name);
        }
        const QString c = console_;
        const QString s = station_;
        // The order matters: the pair must exist before its ends get addresses, and the links come
        // up last. The first step creates zrc0 in the console's namespace and puts its peer zrs0
        // straight into the station's. The interface names need no process id because they exist
        // only inside these namespaces.
        const QList<QStringList> steps = {
            {"-n", c, "link", "add", "zrc0", "type", "veth", "peer", "name", "zrs0", "netns", s},
            {"-n", c, "addr", "add", kConsoleAddress + "/24", "dev", "zrc0"},
            {"-n", s, "addr", "add", kStationAddress + "/24", "dev", "zrs0"},
            {"-n", c, "link", "set", "lo", "up"},
            {"-n", s, "link", "set", "lo", "up"},
            {"-n", c, "link", "set", "zrc0", "up"},
            {"-n", s, "link", "set", "zrs0", "up"},
        };
        for (const QStringList& step : steps) {
            const CliRun done = Ip(step);
            if (done.exitCode != 0) {
                return QStringLiteral("cannot set up the veth pair (ip %1): %2")
                    .arg(step.join(' '), done.err.trimmed());
            }
        }
        return {};
    }

    // `program arguments` run inside a namespace.
    QStringList Inside(const QString& name, const QString& program,
                       const QStringList& arguments) const {
        // Gives the arguments for ip itself, so the caller starts ip() with this list and not the
        // program directly.
        return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), name, program} +
               arguments;
    }
    const QString& ip() const { return ip_; }
    const QString& console() const { return console_; }
    const QString& station() const { return station_; }

  private:
    CliRun Ip(const QStringList& arguments) const { return RunCliProgram(ip_, arguments, 10000); }

    QString ip_;
    QString console_;
    QString station_;
    QStringList made_;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%02X", byte);
        text += two;
    }
    return text;
}

TEST(UdpBroadcastOnARealSubnet, OneDatagramWithAddressZeroReachesTheStationFromTheVethAddress) {
    TwoNamespaces namespaces;
    const QString problem = namespaces.Make();
    if (!problem.isEmpty()) {
        // Without root or the ip tool the test is skipped, not failed, so the suite still runs on
        // ordinary machines.
        GTEST_SKIP() << problem.toStdString();
    }

    // The station listens first.
    QProcess station;
    station.start(namespaces.ip(),
                  namespaces.Inside(namespaces.station(), ZR_NETNS_PEER_PATH, {"station"}));
    // UDP keeps nothing for a socket that is not yet bound, so the console may start only after
    // the station has said that it listens.
    ASSERT_TRUE(station.waitForReadyRead(10000)) << "the station did not start";
    const QString started = QString::fromLocal8Bit(station.readLine()).trimmed();
    ASSERT_EQ(started.toStdString(), "listening");

    // The console's host name resolves to a loopback address only, as on many Linux machines.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString hosts = folder.filePath(QStringLiteral("hosts"));
    {
        QFile file(hosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1 localhost\n127.0.1.1 zr-netns-console\n");
    }
    const CliRun console = RunCliProgram(
        namespaces.ip(),
        namespaces.Inside(namespaces.console(), ZR_NETNS_PEER_PATH, {"console", hosts}), 30000);
    ASSERT_EQ(console.exitCode, 0) << console.out.toStdString() << console.err.toStdString();
    const QStringList lines = console.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("host " + kConsoleAddress))
        << "the host address is the veth's, not a loopback one: " << console.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("result -1")))
        << "-1: sent, no reply exists: " << console.out.toStdString();

    ASSERT_TRUE(station.waitForFinished(20000)) << "the station did not end";
    const QStringList received =
        QString::fromLocal8Bit(station.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The "listening" line was read earlier, so what is left is one line per datagram. Exactly one
    // shows that the broadcast was not repeated.
    ASSERT_EQ(received.size(), 1) << received.join('\n').toStdString();

    // The frame is built again here from the payload the console is expected to send: address 0
    // and the command C51300.
    const std::vector<uint8_t> payload = {0, 'C', '5', '1', '3', '0', '0'};
    std::vector<uint8_t> frame(kFrameMaxSize);
    frame.resize(static_cast<size_t>(
        BuildFrame(payload.data(), static_cast<int>(payload.size()), frame.data())));
    const QString datagram = received.front();
    const QString bytes = datagram.section(QStringLiteral("bytes="), 1);
    // Each byte is two hex digits, so characters 6 and 7 are the fourth byte of the frame, where
    // the station address stands.
    EXPECT_EQ(bytes.mid(6, 2).toStdString(), "00")
        << "station address 0: " << datagram.toStdString();
    const QString expected =
        QStringLiteral("datagram from=%1 to=%2 bytes=%3")
            .arg(kConsoleAddress, kBroadcastAddress, QString::fromStdString(Hex(frame)));
    // Comparing the whole line checks the source address, the broadcast destination and every
    // frame byte at once.
    EXPECT_EQ(datagram.toStdString(), expected.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    // Created before the tests run and alive until they end, so the Qt classes they use find an
    // application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
