// zr_gateway run as a user runs it: its help, and the messages for what it cannot use.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ostream>

#include <sys/stat.h>

namespace {

// Runs the built zr_gateway as a child process with real arguments and configuration files, and
// judges it by its exit code and what it prints. Most tests write a file with WriteFile, pass its
// path to Start and inspect the returned Outcome; the temporary directory must outlive the process
// that reads from it. Refused start-ups form a table that expects exit code 2, while help, an
// accepted --check and a gateway stopped on request expect 0. The journal test starts the process
// itself, because it changes the environment and sends stderr to a file.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// With runMs at 0 the program has to end by itself within the 10 s below; a positive runMs lets it
// run that long before it is asked to stop.
Outcome Start(const QStringList& arguments, int runMs = 0) {
    QProcess p;
    p.start(QStringLiteral(ZR_GATEWAY_PATH), arguments);
    EXPECT_TRUE(p.waitForStarted(5000));
    if (runMs > 0 && !p.waitForFinished(runMs)) {
        p.terminate();  // a clean stop, as Ctrl+C gives
    }
    // QProcess returns false when asked to wait for a process that has already finished. A timed
    // run that ends before runMs therefore fails here, so this also checks that the gateway was
    // still running.
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The file name is fixed, so a second call with the same directory overwrites the first file. The
// text is flushed when f goes out of scope, before the caller can start a process on the path.
QString WriteFile(const QTemporaryDir& dir, const QString& text) {
    const QString path = dir.filePath(QStringLiteral("gateway.conf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

TEST(ZrGatewayCli, HelpNamesTheOptionsAndTheCredentialVariables) {
    const Outcome r = Start({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    // Help is expected on standard output, unlike the refusals below, which are looked for on
    // standard error.
    for (const char* part : {"Usage: zr_gateway --config FILE", "--demo", "ZR_GATEWAY_USERNAME",
                             "ZR_GATEWAY_PASSWORD", "PREFIX/BUS/ADDRESS/availability"}) {
        EXPECT_TRUE(r.out.contains(QLatin1String(part))) << part;
    }
}

struct BadStart {
    const char* name;
    QStringList arguments;
    const char* fileText;  // written and passed with --config when not null
    const char* message;
};

// Keeps a failure report to the case name instead of a dump of the struct's bytes.
void PrintTo(const BadStart& c, std::ostream* os) {
    *os << c.name;
}

class ZrGatewayBadStart : public ::testing::TestWithParam<BadStart> {};

// The message only has to occur somewhere in stderr, so a prefix or further lines do not matter.
TEST_P(ZrGatewayBadStart, ExitsWithAClearMessage) {
    QTemporaryDir dir;
    QStringList arguments = GetParam().arguments;
    // Null and empty differ: null adds no --config at all, while "" still writes an empty file and
    // passes it. BrokerWithoutDemo relies on this, so that its complaint is about --broker and not
    // about a missing configuration.
    if (GetParam().fileText != nullptr) {
        arguments << QStringLiteral("--config")
                  << WriteFile(dir, QString::fromLatin1(GetParam().fileText));
    }
    const Outcome r = Start(arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String(GetParam().message))) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZrGatewayBadStart,
    ::testing::Values(
        BadStart{"NoArguments", {}, nullptr, "name a configuration file with --config FILE"},
        BadStart{"UnknownArgument", {"--fast"}, nullptr, "unknown argument '--fast'"},
        BadStart{"MissingFile",
                 {"--config", "/nonexistent/zr.conf"},
                 nullptr,
                 "cannot read /nonexistent/zr.conf"},
        BadStart{"BadLine", {}, "[bus a]\nstations = 3420:x\n", "line 2: station '3420:x'"},
        BadStart{"BrokerWithoutDemo", {"--broker", "127.0.0.1"}, "", "--broker goes with --demo"},
        // Start-up errors that a service would otherwise turn into a restart loop: each one at
        // load, with its line or file, exit 2.
        BadStart{"ClientIdWithHash",
                 {},
                 "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\nclient_id = gw#1\n",
                 "line 5: client_id 'gw#1' must not hold #, + or /"},
        BadStart{"MissingCaFile",
                 {},
                 "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\n"
                 "tls_ca_file = /nonexistent/ca.pem\n",
                 "line 5: tls_ca_file /nonexistent/ca.pem does not exist"},
        BadStart{"MissingKey",
                 {},
                 "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\ntls_ca_path = /\n"
                 "tls_cert = /nonexistent/gw.pem\ntls_key = /nonexistent/gw.key\n",
                 "line 7: tls_key /nonexistent/gw.key does not exist"},
        BadStart{"PortTwice",
                 {},
                 "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\nport = 1883\n"
                 "port = 1884\n",
                 "line 6: port is given twice in [broker], on line 5 and on line 6"},
        BadStart{"TimeoutAboveTheStopBound",
                 {},
                 "timeout_s = 30\n",
                 "line 1: timeout_s must be a whole number from 1 to 10"},
        BadStart{"CheckARefusedFile",
                 {"--check"},
                 "[bus a]\nport = /dev/x\n",
                 "bus 'a' names no stations"},
        BadStart{"CheckWithoutFile", {"--check"}, nullptr, "--check needs --config FILE"}),
    [](const ::testing::TestParamInfo<BadStart>& info) { return info.param.name; });

TEST(ZrGatewayCli, CheckReportsAnAcceptedFileAndExitsWithoutConnecting) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("[broker]\nport = 1\nclient_id = gw1\n"
                                                       "[bus a]\nport = /dev/x\nstations = "
                                                       "3420:1, 3480:2\n"));
    // No run time is given, so --check has to exit without being stopped.
    const Outcome r = Start({QStringLiteral("--check"), QStringLiteral("--config"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(path + QStringLiteral(": configuration accepted: 1 bus(es), 2 "
                                                     "station(s), broker 127.0.0.1:1 as gw1")))
        << r.out.toStdString();
    // A normal run logs "connecting to broker", as the journal test expects, so its absence shows
    // that no attempt was announced.
    EXPECT_FALSE(r.err.contains(QLatin1String("connecting"))) << r.err.toStdString();
}

TEST(ZrGatewayCli, KeepsTryingWhatItCannotReachAndNeverPrintsThePassword) {
    QTemporaryDir dir;
    // Port 1 on loopback: nothing listens there, so the broker cannot be reached.
    const QString path = WriteFile(dir, QStringLiteral("[broker]\nport = 1\nusername = gw\n"
                                                       "password = s3cret-pw\nretry_min_ms = 100\n"
                                                       "[bus a]\nport = %1\nstations = 3420:1\n")
                                            .arg(dir.filePath(QStringLiteral("no-such-tty"))));
    // The short retry_min_ms leaves room for at least two failed attempts within these 1500 ms,
    // which the count below needs.
    const Outcome r = Start({QStringLiteral("--config"), path}, 1500);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("s3cret-pw")));
    EXPECT_TRUE(r.err.contains(QLatin1String("broker 127.0.0.1:1 cannot be reached")))
        << r.err.toStdString();
    EXPECT_GE(r.err.count(QLatin1String("cannot be reached")), 2) << "it retries";
    // The bus port names a file absent from the temporary directory, so bus and broker fail
    // together and neither failure ends the gateway.
    EXPECT_TRUE(r.err.contains(QLatin1String("bus a: cannot open"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("stopped")));
}

// Under systemd stderr is the journal (JOURNAL_STREAM names it): each line starts with its
// priority, and the journal keeps the time. Anywhere else a line starts with the time.
TEST(ZrGatewayCli, LinesCarryTheirPriorityWhenStderrIsTheJournal) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("[broker]\nport = 1\nretry_min_ms = 100\n"
                                                       "[bus a]\nport = %1\nstations = 3420:1\n")
                                            .arg(dir.filePath(QStringLiteral("no-such-tty"))));
    const QString journal = dir.filePath(QStringLiteral("journal"));
    // Creates the file up front, since stat needs it to exist to give a device and inode.
    QFile(journal).open(QIODevice::WriteOnly);
    struct stat st {};
    ASSERT_EQ(stat(journal.toLocal8Bit().constData(), &st), 0);
    const auto run = [&](const QStringList& arguments, bool asJournal) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (asJournal) {
            // systemd sets this variable to the device and inode of the stream, in decimal with a
            // colon between. Giving the numbers of the file that receives stderr makes that file
            // pass for the journal.
            env.insert(QStringLiteral("JOURNAL_STREAM"),
                       QStringLiteral("%1:%2")
                           .arg(static_cast<qulonglong>(st.st_dev))
                           .arg(static_cast<qulonglong>(st.st_ino)));
        } else {
            // The tests may themselves run under systemd and inherit the variable.
            env.remove(QStringLiteral("JOURNAL_STREAM"));
        }
        p.setProcessEnvironment(env);
        // Drops the previous run's lines but keeps the same inode; deleting and recreating the
        // file could leave st describing another one.
        QFile(journal).resize(0);
        p.setStandardErrorFile(journal, QIODevice::Append);
        p.start(QStringLiteral(ZR_GATEWAY_PATH), arguments);
        EXPECT_TRUE(p.waitForStarted(5000));
        // The second wait sits inside the branch because a run may end early here: the one with
        // the absent file exits by itself, and waiting again for a finished process would return
        // false.
        if (!p.waitForFinished(1500)) {
            p.terminate();
            EXPECT_TRUE(p.waitForFinished(10000));
        }
        QFile f(journal);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList lines = run({QStringLiteral("--config"), path}, true);
    EXPECT_FALSE(
        lines.filter(QRegularExpression(QStringLiteral("^<6>connecting to broker"))).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_FALSE(
        lines.filter(QRegularExpression(QStringLiteral("^<4>broker 127.0.0.1:1 cannot be reached")))
            .isEmpty())
        << lines.join('\n').toStdString();
    // One unprefixed line is enough to fail, so this covers messages from start to stop, not just
    // the two looked for above.
    for (const QString& line : lines) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[346]>")).match(line).hasMatch())
            << line.toStdString();
    }
    // A start-up refusal must carry its priority too, although no configuration was loaded.
    // value(0) yields an empty string if nothing was printed, so the check fails instead of
    // reading past the end.
    const QStringList refused =
        run({QStringLiteral("--config"), dir.filePath(QStringLiteral("absent.conf"))}, true);
    EXPECT_TRUE(refused.value(0).startsWith(QStringLiteral("<3>zr_gateway: cannot read ")))
        << refused.join('\n').toStdString();

    // Same configuration and same stderr file, but without the variable: the first line must now
    // open with a date such as 2026-03-05T.
    const QStringList plain = run({QStringLiteral("--config"), path}, false);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT")).match(plain[0]).hasMatch())
        << plain[0].toStdString();
}

}  // namespace
