// zr_gateway given a new configuration file with SIGHUP while a real Mosquitto broker and a
// recording client watch: what stays configured is never shown "offline", what is added comes
// online, what is dropped goes offline, and a file that cannot be used changes nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <ostream>

#include "broker_fixture.h"
#include "gateway_topics.h"
#include "ha_discovery.h"
#include "sim_bus.h"
#include "simulated_buses.h"

namespace {

constexpr int kWaitMs = 10000;
const QString kPrefix = QStringLiteral("zrreload");
const QString kClientId = QStringLiteral("gw-reload");

// Runs zr_gateway as a separate process between a real broker and a simulated bus, so that
// signals, log and exit code are the real ones. A test writes the file, starts the gateway, waits
// for a sign that it is up, then changes the file and calls Hangup(). Each test has its own
// broker, so no retained message is left over from another.
class GatewayReload : public ::testing::Test {
  protected:
    void SetUp() override {
        if (TestBroker::Program().isEmpty()) {
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
        }
        QString error;
        ASSERT_TRUE(broker_.Start(&error)) << error.toStdString();
        BusConfig bus;
        bus.name = QStringLiteral("line");
        // Both stations exist on the bus from the start. Adding or dropping station 2 is then a
        // change of the configuration alone.
        bus.stations = {{StationModel::Da3480, 3480, 1}, {StationModel::Di3420, 3420, 2}};
        ASSERT_TRUE(sims_.Add(bus, &error)) << error.toStdString();
        path_ = dir_.filePath(QStringLiteral("zr_gateway.conf"));
    }

    void TearDown() override {
        // Runs after a skipped SetUp() or a failed ASSERT too, when the process may never have
        // started or may still be running.
        if (gateway_.state() != QProcess::NotRunning) {
            gateway_.kill();
            gateway_.waitForFinished(5000);
        }
    }

    // A configuration of the simulated bus with these stations; `extra` goes into [broker].
    void WriteConfig(const QString& stations, const QString& extra = {}) {
        // The first arg() fills %1; the second takes five strings and fills %2 to %6 in one pass,
        // so a percent sign inside `extra` or a path is not taken for a placeholder. The bus
        // section comes last and ends with a newline, which lets a test append a further section.
        WriteText(QStringLiteral("interval_ms = 200\nreopen_ms = 200\n"
                                 "[broker]\nport = %1\nclient_id = %2\ntopic_prefix = %3\n"
                                 "retry_min_ms = 100\nretry_max_ms = 400\n%4\n"
                                 "[bus line]\nport = %5\nstations = %6\n")
                      .arg(broker_.Port())
                      .arg(kClientId, kPrefix, extra, sims_.Buses()[0].port, stations));
    }

    // Truncate drops the rest of a longer earlier file. The file is closed on return, so its text
    // is complete before a test sends the signal.
    void WriteText(const QString& text) {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // A started process is not yet a gateway that handles signals; the tests wait for a topic or a
    // log line after this.
    void StartGateway() {
        gateway_.start(QStringLiteral(ZR_GATEWAY_PATH), {QStringLiteral("--config"), path_});
        ASSERT_TRUE(gateway_.waitForStarted(5000));
    }

    // By default SIGHUP ends a process, so call this only once the gateway has shown that it is
    // up.
    void Hangup() { ASSERT_EQ(::kill(static_cast<pid_t>(gateway_.processId()), SIGHUP), 0); }

    // The gateway's log so far.
    QString Log() {
        // Reading takes the text out of the process's buffer, so it is collected in log_ and
        // earlier lines can be searched again.
        log_ += QString::fromLocal8Bit(gateway_.readAllStandardError());
        return log_;
    }
    // Also true for a line logged long before. After a second reload, wait for text that the first
    // one did not log.
    bool WaitForLog(const QString& part) {
        return PumpUntil([&] { return Log().contains(part); }, kWaitMs);
    }
    static bool WaitFor(const TestWatcher& w, const QString& topic, const QByteArray& payload) {
        return PumpUntil([&] { return w.Latest(topic) == payload; }, kWaitMs);
    }

    static QString Availability(int address) {
        return AvailabilityTopic(kPrefix, QStringLiteral("line"), address);
    }
    static QString StateTopic() { return GatewayStateTopic(kPrefix, kClientId); }

    // Members are destroyed in reverse order, so the process goes before the directory, the buses
    // and the broker it uses.
    TestBroker broker_;
    SimulatedBuses sims_;
    QTemporaryDir dir_;
    QString path_;
    QProcess gateway_;
    QString log_;
};

TEST_F(GatewayReload, KeptStationsStayOnlineAddedOnesComeAndDroppedOnesGo) {
    // Subscribed before the gateway starts, so the counts at the end cover the first start and all
    // three signals.
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    WriteConfig(QStringLiteral("3480:1"));
    StartGateway();
    ASSERT_TRUE(WaitFor(watcher, Availability(1), "online")) << Log().toStdString();
    ASSERT_TRUE(WaitFor(watcher, StateTopic(), "online"));

    // The same file again changes nothing: the counters go on from where they were.
    const auto answered = [&] {
        // 0 until the first counters arrive, as an empty payload parses to an empty object.
        return QJsonDocument::fromJson(
                   watcher.Latest(CountersTopic(kPrefix, QStringLiteral("line"), 1)))
            .object()[QStringLiteral("answered")]
            .toInt();
    };
    // With at least 5 answers counted, a counter that began again at 0 would show as a lower
    // value.
    ASSERT_TRUE(PumpUntil([&] { return answered() >= 5; }, kWaitMs));
    const int answeredBefore = answered();
    Hangup();
    ASSERT_TRUE(WaitForLog(QStringLiteral("configuration unchanged"))) << Log().toStdString();
    EXPECT_GE(answered(), answeredBefore);
    // Must stand before the next reload, because Log() keeps all earlier lines.
    EXPECT_FALSE(Log().contains(QLatin1String("reloading"))) << Log().toStdString();

    WriteConfig(QStringLiteral("3480:1, 3420:2"));
    Hangup();
    ASSERT_TRUE(WaitForLog(QStringLiteral("configuration reloaded: 1 bus(es), 2 station(s)")))
        << Log().toStdString();
    EXPECT_TRUE(WaitFor(watcher, Availability(2), "online"));
    // Being "online" is not enough: the added station's status must arrive as well.
    EXPECT_TRUE(PumpUntil(
        [&] {
            return !watcher.Latest(StatusTopic(kPrefix, QStringLiteral("line"), 2, 1)).isEmpty();
        },
        kWaitMs));

    WriteConfig(QStringLiteral("3480:1"));
    Hangup();
    // The station count tells this line from that of the reload before, which is still in the log
    // with 2 stations.
    ASSERT_TRUE(WaitForLog(QStringLiteral("configuration reloaded: 1 bus(es), 1 station(s)")));
    EXPECT_TRUE(WaitFor(watcher, Availability(2), "offline")) << "no longer served";

    // Settled a while on the last file: the kept station and the gateway were never "offline".
    PumpUntil([] { return false; }, 600);
    // Counted, not read with Latest(): an "offline" that an "online" replaced at once would
    // otherwise go unnoticed.
    EXPECT_EQ(watcher.Count(Availability(1), "offline"), 0) << Log().toStdString();
    EXPECT_EQ(watcher.Count(StateTopic(), "offline"), 0) << Log().toStdString();
    EXPECT_EQ(watcher.Latest(Availability(1)), "online");

    // A clean stop still says goodbye: the counts above would have seen it.
    gateway_.terminate();
    ASSERT_TRUE(gateway_.waitForFinished(10000));
    EXPECT_EQ(gateway_.exitCode(), 0);
    EXPECT_TRUE(WaitFor(watcher, Availability(1), "offline"));
    EXPECT_TRUE(WaitFor(watcher, StateTopic(), "offline"));
}

// One file that the gateway must refuse. With `stations` set, a complete configuration is written;
// otherwise `text` is the file, and with both null the file is removed.
struct RefusedReload {
    const char* name;
    const char* stations;  // nullptr: `text` is the whole file
    // Goes into [broker], with %1 replaced by the path of a file that is not there; read only when
    // `stations` is set.
    const char* extra;
    const char* text;
    const char* logged;  // %1: the file's path
    // A second piece of the log. Splitting the message leaves out the temporary directory's path,
    // which differs from run to run.
    const char* alsoLogged;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const RefusedReload& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one of GatewayReload.
class GatewayRefusedReload : public GatewayReload,
                             public ::testing::WithParamInterface<RefusedReload> {};

TEST_P(GatewayRefusedReload, KeepsRunningOnThePreviousFileAndSaysWhy) {
    const RefusedReload& c = GetParam();
    TestWatcher watcher(broker_.Port(), kPrefix + QStringLiteral("/#"));
    WriteConfig(QStringLiteral("3480:1"));
    StartGateway();
    ASSERT_TRUE(WaitFor(watcher, Availability(1), "online")) << Log().toStdString();

    if (c.stations != nullptr) {
        // The path is filled in here, before WriteConfig() places the line among its own
        // placeholders.
        WriteConfig(QString::fromLatin1(c.stations),
                    QString::fromLatin1(c.extra).arg(dir_.filePath(QStringLiteral("no-ca.pem"))));
    } else if (c.text != nullptr) {
        WriteText(QString::fromLatin1(c.text));
    } else {
        ASSERT_TRUE(QFile::remove(path_));
    }
    Hangup();
    QString logged = QString::fromLatin1(c.logged);
    // arg() warns when the text has no placeholder, hence the check.
    if (logged.contains(QLatin1String("%1"))) {
        logged = logged.arg(path_);
    }
    ASSERT_TRUE(WaitForLog(logged)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QLatin1String(c.alsoLogged))) << Log().toStdString();

    // Still polling on the previous file: station 1 goes on answering, station 2 stays unknown.
    const QString counters = CountersTopic(kPrefix, QStringLiteral("line"), 1);
    const auto answered = [&] {
        return QJsonDocument::fromJson(watcher.Latest(counters))
            .object()[QStringLiteral("answered")]
            .toInt();
    };
    const int before = answered();
    // Three more answers than at the refusal show that polling goes on, not just that the process
    // lives.
    EXPECT_TRUE(PumpUntil([&] { return answered() >= before + 3; }, kWaitMs)) << before;
    // The case with the TLS file also lists station 2. Had that file been applied in part, the
    // station would have an availability on this fresh broker.
    EXPECT_TRUE(watcher.Latest(Availability(2)).isEmpty());
    EXPECT_EQ(watcher.Count(Availability(1), "offline"), 0) << Log().toStdString();
    EXPECT_EQ(watcher.Count(StateTopic(), "offline"), 0);
    EXPECT_EQ(gateway_.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayRefusedReload,
    ::testing::Values(
        RefusedReload{"LineThatDoesNotParse", nullptr, nullptr, "[bus line]\nstations = 3420:x\n",
                      "reload refused: %1: line 2: station '3420:x'",
                      "still running on the previous configuration"},
        RefusedReload{"MissingFile", nullptr, nullptr, nullptr, "reload refused: cannot read %1",
                      "still running on the previous configuration"},
        // Checked at load, with the file named: nothing is stopped for it.
        RefusedReload{"TlsFileThatIsNotThere", "3480:1, 3420:2", "tls_ca_file = %1", nullptr,
                      "reload refused: %1: line 9: tls_ca_file ",
                      "no-ca.pem does not exist; still running on the previous configuration"}),
    [](const ::testing::TestParamInfo<RefusedReload>& info) { return info.param.name; });

// Uses no fixture, so it runs without Mosquitto too.
TEST(GatewayDemoReload, IsIgnoredWithALineAsTheDemoHasNoFile) {
    QProcess demo;
    // Port 1 on loopback: no broker, and none is needed to see the line.
    demo.start(
        QStringLiteral(ZR_GATEWAY_PATH),
        {QStringLiteral("--demo"), QStringLiteral("--broker"), QStringLiteral("127.0.0.1:1")});
    ASSERT_TRUE(demo.waitForStarted(5000));
    QString log;
    const auto logged = [&](const char* part) {
        return PumpUntil(
            [&] {
                // A line may come in two reads, so the search covers all the text so far, not the
                // latest piece.
                log += QString::fromLocal8Bit(demo.readAllStandardError());
                return log.contains(QLatin1String(part));
            },
            kWaitMs);
    };
    ASSERT_TRUE(logged("publishing under zr/demo")) << log.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(demo.processId()), SIGHUP), 0);
    EXPECT_TRUE(logged("reload ignored: the demo has no configuration file")) << log.toStdString();
    EXPECT_EQ(demo.state(), QProcess::Running);
    demo.terminate();
    ASSERT_TRUE(demo.waitForFinished(10000));
    // A process that the signal itself ended would count as a crash, with no meaningful exit code.
    // NormalExit shows that the demo handled SIGTERM.
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);
}

TEST_F(GatewayReload, ADroppedStationsHomeAssistantConfigsAreCleared) {
    TestWatcher watcher(broker_.Port(), QStringLiteral("homeassistant/#"), true);
    const QString dropped = DiscoveryNodeId(kClientId, QStringLiteral("line"), 2);
    // Topics of one station that still hold a config. An empty payload is how a retained MQTT
    // message is cleared, so a cleared topic no longer counts although the watcher has seen it.
    const auto configsOf = [&](const QString& node) {
        QStringList topics;
        for (const auto& [topic, payload] : watcher.Snapshot()) {
            if (topic.contains(node) && !payload.isEmpty()) {
                topics << topic;
            }
        }
        return topics;
    };
    WriteConfig(QStringLiteral("3480:1, 3420:2"), QStringLiteral("discovery = homeassistant"));
    StartGateway();
    ASSERT_TRUE(PumpUntil([&] { return !configsOf(dropped).isEmpty(); }, kWaitMs))
        << Log().toStdString();
    // The wait above ends with the first config; this lets the others arrive, so that `before`
    // lists them all.
    PumpUntil([] { return false; }, 300);
    const QStringList before = configsOf(dropped);

    WriteConfig(QStringLiteral("3480:1"), QStringLiteral("discovery = homeassistant"));
    Hangup();
    ASSERT_TRUE(WaitForLog(QStringLiteral("configuration reloaded"))) << Log().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return configsOf(dropped).isEmpty(); }, kWaitMs))
        << configsOf(dropped).join(' ').toStdString();
    // Gone from the broker too: a new subscriber gets none of them, but the kept station's.
    TestWatcher late(broker_.Port(), QStringLiteral("homeassistant/#"));
    const QString kept = DiscoveryNodeId(kClientId, QStringLiteral("line"), 1);
    // Nothing received yet would look the same as nothing retained. A config of the kept station
    // shows that the broker is delivering, and only then do the empty topics below mean something.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& [topic, payload] : late.Snapshot()) {
                if (topic.contains(kept)) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    for (const QString& topic : before) {
        EXPECT_TRUE(late.Latest(topic).isEmpty()) << topic.toStdString();
    }
}

// Commands queued behind one that waits for a station that does not answer, when the gateway
// is stopped or reloaded: every accepted command gets its final result, the one in flight its
// real outcome, the others "not run", and all of them before the gateway's farewell.
class GatewayQueuedCommands : public GatewayReload, public ::testing::WithParamInterface<int> {};

// Fills the queues behind a station that does not reply, sends the signal, and then goes through
// all messages in the order the watcher received them to count the outcomes.
TEST_P(GatewayQueuedCommands, EachGetsItsFinalResultBeforeTheFarewell) {
    const int signal = GetParam();
    const bool reload = signal == SIGHUP;
    // Not below "zrreload/", so the watcher subscribes to "#" and gets results and gateway state
    // in one sequence.
    const QString commandTopic = QStringLiteral("zrreload-cmd");
    TestWatcher watcher(broker_.Port(), QStringLiteral("#"), true);
    // Silent before the gateway starts, so the first command for it already has to wait for a
    // reply.
    sims_.Bus(0).WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    const QString commands =
        QStringLiteral("[commands]\ntopic = %1\nallow = C21, C31\n").arg(commandTopic);
    WriteConfig(QStringLiteral("3480:1, 3420:2"));
    // Appended after the bus section; placed before it, [commands] would need a change to the
    // template. Closing the file writes it out and lets the same object open it again for the
    // reload.
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(commands.toUtf8());
    f.close();
    StartGateway();
    ASSERT_TRUE(WaitFor(watcher, StateTopic(), "online")) << Log().toStdString();
    // A command published before the gateway has subscribed would be lost, and the total of 8
    // would not be reached.
    ASSERT_TRUE(WaitForLog(QStringLiteral("taking commands"))) << Log().toStdString();
    PumpUntil([] { return false; }, 300);

    // Four for the silent station (one goes out and waits for its reply, three queue), four
    // for the other queue behind them.
    const auto topic = [&](int address) {
        return commandTopic + QStringLiteral("/line/") + QString::number(address);
    };
    for (int i = 0; i < 4; ++i) {
        watcher.Publish(topic(2), CommandJson(QStringLiteral("C21")));
    }
    for (int i = 0; i < 4; ++i) {
        watcher.Publish(topic(1),
                        CommandJson(i % 2 == 0 ? QStringLiteral("C21") : QStringLiteral("C31")));
    }
    // Without a command taken for the silent station, the signal would find nothing in flight to
    // finish.
    ASSERT_TRUE(WaitForLog(QStringLiteral("command accepted for line/2"))) << Log().toStdString();
    if (reload) {
        // Writing the file anew also removes the [commands] section, so it is appended again; the
        // reload then changes the stations and not the commands.
        WriteConfig(QStringLiteral("3480:1"));  // the silent station dropped
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(commands.toUtf8());
        f.close();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(gateway_.processId()), signal), 0);
    if (reload) {
        ASSERT_TRUE(WaitForLog(QStringLiteral("configuration reloaded"))) << Log().toStdString();
        // A reload has no farewell to wait for, so a fixed pause gives the results time to arrive.
        PumpUntil([] { return false; }, 500);
    } else {
        ASSERT_TRUE(gateway_.waitForFinished(10000));
        EXPECT_EQ(gateway_.exitCode(), 0);
        // The farewell is expected last; once the watcher has it, the results should be in as
        // well.
        ASSERT_TRUE(WaitFor(watcher, StateTopic(), "offline"));
    }

    const QString notRun = reload ? QStringLiteral("not run: the gateway is reloading")
                                  : QStringLiteral("not run: the gateway is stopping");
    int results = 0;
    int timedOut = 0;
    int notRunCount = 0;
    bool farewellSeen = false;
    // The order matters here: a result that comes after the gateway's "offline" finds farewellSeen
    // set and fails.
    for (const auto& [t, payload] : watcher.Sequence()) {
        if (t == StateTopic() && payload == "offline") {
            farewellSeen = true;
        }
        // The subscription to "#" also brings the commands themselves and everything else on the
        // broker.
        if (!t.startsWith(commandTopic) || !t.endsWith(QStringLiteral("/result"))) {
            continue;
        }
        ++results;
        EXPECT_FALSE(farewellSeen) << "a result after the farewell: " << payload.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        EXPECT_FALSE(o[QStringLiteral("id")].toString().isEmpty());
        // An accepted command has its outcome in "result", a refused one in "reason".
        const QString text = o[QStringLiteral("accepted")].toBool()
                                 ? o[QStringLiteral("result")].toString()
                                 : o[QStringLiteral("reason")].toString();
        timedOut += text.contains(QStringLiteral("timeout")) ? 1 : 0;
        notRunCount += text == notRun ? 1 : 0;
    }
    // Four commands for each of two stations make 8 results. One was in flight and times out; the
    // 3 behind it and the 4 for station 1 make the 7 that were not run.
    EXPECT_EQ(results, 8) << Log().toStdString();
    EXPECT_EQ(timedOut, 1) << "the one in flight: its real outcome\n" << Log().toStdString();
    EXPECT_EQ(notRunCount, 7) << Log().toStdString();
}

// Named by hand, as the bare signal numbers would say little in the test's name.
INSTANTIATE_TEST_SUITE_P(Signals, GatewayQueuedCommands, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGHUP ? std::string("Reload")
                                                         : std::string("Stop");
                         });

}  // namespace

// QProcess and the event loop need an application object, so this program has its own main() and
// creates it before any test runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
