/*
 * Checks how a settings text becomes a GatewayConfig, or an error that says what is wrong and,
 * where one line is to blame, on which line. Most tests hand a text and an environment straight to
 * ParseGatewayConfig; the last ones write a file into a temporary folder and go through
 * LoadGatewayConfig, which puts the file's path in front of the same errors. Either way the result
 * is read the same: config is set on success, and otherwise it is empty and error holds the text.
 * Bad inputs and trailing comments are tables of cases, each run as a test of its own. The tests
 * share only constant texts, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "gateway_config.h"

namespace {

// Keys above the first section belong to the gateway as a whole. The second bus leaves out kind on
// purpose, so that the default is tested too, and the two bus names cover both the hyphen and the
// underscore. A change here can break two tests: the one that reads the values and the one that
// overrides the credentials.
const char* kGood = R"(# two buses
interval_ms = 500
timeout_s = 2
offline_after = 3

[broker]
host = broker.local
port = 8883
client_id = line1-gw
topic_prefix = plant/line1
username = reader
password = from-file
tls_ca_file = ca.pem
discovery = homeassistant
discovery_prefix = ha/line1

[bus bench-1]
kind = serial
port = /dev/ttyUSB0
stations = 3480:1, 7640:2

[bus bench_2]
port = /dev/ttyUSB1
stations = 3310:0

[commands]
topic = plant/line1/command
allow = C51, C21
)";

TEST(GatewayConfig, ReadsEveryKey) {
    // The empty environment matters: with credentials in it, the password expected below would not
    // be the one from the file.
    const ConfigResult r = ParseGatewayConfig(QString::fromLatin1(kGood), {});
    // Has to be an ASSERT, since the next line dereferences config, which is empty after an error.
    ASSERT_TRUE(r.config) << r.error.toStdString();
    const GatewayConfig& c = *r.config;
    EXPECT_EQ(c.intervalMs, 500);
    EXPECT_EQ(c.timeoutSeconds, 2);
    EXPECT_EQ(c.offlineAfter, 3);
    EXPECT_EQ(c.broker.host, QStringLiteral("broker.local"));
    EXPECT_EQ(c.broker.port, 8883);
    EXPECT_EQ(c.broker.clientId, QStringLiteral("line1-gw"));
    EXPECT_EQ(c.broker.topicPrefix, QStringLiteral("plant/line1"));
    EXPECT_EQ(c.broker.password, QStringLiteral("from-file"));
    // The text has no key that switches TLS on or off; tls_ca_file is the only tls_ key in it.
    EXPECT_TRUE(c.broker.UsesTls());
    EXPECT_TRUE(c.discovery.homeAssistant);
    EXPECT_EQ(c.discovery.prefix, QStringLiteral("ha/line1"));
    ASSERT_EQ(c.buses.size(), 2u);
    EXPECT_EQ(c.buses[0].name, QStringLiteral("bench-1"));
    EXPECT_EQ(c.buses[0].port, QStringLiteral("/dev/ttyUSB0"));
    // The size is asserted first because the lines below index the list. "3480:1, 7640:2" is split
    // at the comma and then at the colon, so entry 1 is model 7640 at address 2, without the blank
    // after the comma.
    ASSERT_EQ(c.buses[0].stations.size(), 2u);
    EXPECT_EQ(c.buses[0].stations[1].model, StationModel::Ri7640);
    EXPECT_EQ(c.buses[0].stations[1].address, 2);
    // bench_2 names no kind, so this is the default: a serial port.
    EXPECT_EQ(c.buses[1].kind, TransportKind::Rs232);
    EXPECT_TRUE(c.commands.Enabled());
    // The codes keep the order of the file, and the blank after the comma is not part of "C21".
    EXPECT_EQ(c.commands.allowedCodes, QStringList({"C51", "C21"}));
}

// kGood holds both a username and a password, so this shows which source wins and not merely that
// the environment is read. The variables go into a local object, which keeps the test independent
// of the environment it is run in.
TEST(GatewayConfig, EnvironmentCredentialsOverrideTheFile) {
    QProcessEnvironment env;
    env.insert(QLatin1String(kEnvUsername), QStringLiteral("writer"));
    env.insert(QLatin1String(kEnvPassword), QStringLiteral("from-env"));
    const ConfigResult r = ParseGatewayConfig(QString::fromLatin1(kGood), env);
    ASSERT_TRUE(r.config);
    EXPECT_EQ(r.config->broker.username, QStringLiteral("writer"));
    EXPECT_EQ(r.config->broker.password, QStringLiteral("from-env"));
}

// The smallest text that loads: one bus with a port and a station. Whatever else is checked here
// is a default, so changing a default in the parser means changing it here.
TEST(GatewayConfig, WithoutCommandSectionTheGatewayIsReadOnly) {
    const ConfigResult r =
        ParseGatewayConfig(QStringLiteral("[bus a]\nport = /dev/x\nstations = 3420:1\n"), {});
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_FALSE(r.config->commands.Enabled());
    EXPECT_EQ(r.config->broker.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r.config->intervalMs, 1000);
    EXPECT_FALSE(r.config->discovery.homeAssistant) << "discovery is off unless asked for";
    EXPECT_EQ(r.config->discovery.prefix, QStringLiteral("homeassistant"));
}

// One text that must be refused. The name becomes part of the test's name, so it has to be unique
// in the table and made of letters and digits; error need only be a part of the message.
struct BadCase {
    const char* name;
    const char* text;
    const char* error;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class GatewayConfigBad : public ::testing::TestWithParam<BadCase> {};

// Both halves count: no config may come back beside the error, and the error must contain the
// expected words. Looking for a part lets a case leave out the wording it does not care about.
TEST_P(GatewayConfigBad, NamesWhatIsWrong) {
    const ConfigResult r = ParseGatewayConfig(QString::fromLatin1(GetParam().text), {});
    EXPECT_FALSE(r.config);
    EXPECT_TRUE(r.error.contains(QString::fromLatin1(GetParam().error))) << r.error.toStdString();
}

constexpr char kBus[] = "[bus a]\nport = /dev/x\nstations = 3420:1\n";

INSTANTIATE_TEST_SUITE_P(
    Files, GatewayConfigBad,
    ::testing::Values(
        BadCase{"NoBus", "[broker]\nhost = h\n", "no [bus NAME] section"},
        BadCase{"UnknownTopKey", "colour = red\n", "line 1: unknown key 'colour'"},
        BadCase{"UnknownSection", "\n[brokers]\n", "line 2: unknown section [brokers]"},
        BadCase{"NoEquals", "[bus a]\nport /dev/x\n", "line 2: expected KEY = VALUE"},
        BadCase{"BadInterval", "interval_ms = fast\n",
                "line 1: interval_ms must be a whole number"},
        BadCase{"PortTooHigh", "[broker]\nport = 70000\n",
                "line 2: port must be a whole number from 1 to 65535"},
        BadCase{"UnknownModel", "[bus a]\nport = /dev/x\nstations = 9999:1\n",
                "line 3: model 9999"},
        BadCase{"AddressTooHigh", "[bus a]\nport = /dev/x\nstations = 3420:256\n",
                "address 256 is outside 0..255"},
        BadCase{"StationNotPair", "[bus a]\nport = /dev/x\nstations = 3420\n",
                "must be MODEL:ADDRESS"},
        BadCase{"AddressTwice", "[bus a]\nport = /dev/x\nstations = 3420:1, 3480:1\n",
                "address 1 is named twice"},
        BadCase{"AddressTwiceOverTwoLines",
                "[bus a]\nport = /dev/x\nstations = 3420:1\nstations = 3480:2, 3310:1\n",
                "line 4: address 1 is named twice on bus 'a'"},
        BadCase{"BusTwice", "[bus a]\nport = /dev/x\nstations = 3420:1\n[bus a]\n",
                "line 4: bus 'a' is named twice"},
        BadCase{"BusNameWithSlash", "[bus a/b]\n", "may hold only letters"},
        BadCase{"BusWithoutPort", "[bus a]\nstations = 3420:1\n", "bus 'a' names no port"},
        BadCase{"BusWithoutStations", "[bus a]\nport = /dev/x\n", "bus 'a' names no stations"},
        BadCase{"UnknownKind", "[bus a]\nkind = can\n", "kind must be serial, usb or udp"},
        BadCase{"WildcardPrefix", "[broker]\ntopic_prefix = zr/#\n", "topic_prefix must not"},
        BadCase{"UnknownDiscovery", "[broker]\nport = 1883\ndiscovery = homeassistent\n",
                "line 3: discovery must be homeassistant or none, not 'homeassistent'"},
        BadCase{"WildcardDiscoveryPrefix", "[broker]\ndiscovery_prefix = ha/+\n",
                "line 2: discovery_prefix must not"},
        BadCase{"TopicWithoutAllow",
                "[bus a]\nport = /dev/x\nstations = 3420:1\n[commands]\ntopic = c\n",
                "needs both a topic and an allow list"},
        BadCase{"BadCode", "[commands]\nallow = C5\n", "command code 'C5'"},
        BadCase{
            "CertWithoutKey",
            "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\ntls_ca_file = c\ntls_cert = x\n",
            "tls_cert and tls_key go together"},
        // A key given twice would silently win over the first: both lines are named.
        BadCase{"PortTwice", "[broker]\nport = 1883\nhost = a\nport = 1884\n",
                "line 4: port is given twice in [broker], on line 2 and on line 4"},
        BadCase{"HostTwiceOverTwoBrokerSections", "[broker]\nhost = a\n[broker]\n",
                "line 3: [broker] is given twice, on line 1 and on line 3"},
        BadCase{"BusPortTwice", "[bus a]\nport = /dev/x\nport = /dev/y\n",
                "line 3: port is given twice in [bus a], on line 2 and on line 3"},
        BadCase{"TopKeyTwice", "timeout_s = 1\n\ntimeout_s = 5\n",
                "line 3: timeout_s is given twice at the top, on line 1 and on line 3"},
        BadCase{"CommandTopicTwice", "[commands]\ntopic = a\ntopic = b\n",
                "line 3: topic is given twice in [commands], on line 2 and on line 3"},
        // The docs' own example once loaded and then failed at the last will.
        BadCase{"ClientIdWithHash", "[broker]\nclient_id = gw#1\n",
                "line 2: client_id 'gw#1' must not hold #, + or /"},
        BadCase{"ClientIdWithPlus", "[broker]\nclient_id = gw+1\n", "line 2: client_id 'gw+1'"},
        BadCase{"ClientIdWithSlash", "[broker]\nclient_id = line1/gw\n",
                "line 2: client_id 'line1/gw'"},
        BadCase{"PlainCommandsNotABool", "[commands]\nallow_plain_commands = yes\n",
                "line 2: allow_plain_commands must be true or false, not 'yes'"},
        BadCase{"MaxAgeZero", "[commands]\nmax_age_s = 0\n",
                "line 2: max_age_s must be a whole number from 1 to 3600"},
        BadCase{"RetryBackwards",
                "[bus a]\nport = /dev/x\nstations = 3420:1\n[broker]\nretry_min_ms = "
                "500\nretry_max_ms = 100\n",
                "retry_max_ms is below"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

struct CommentCase {
    const char* name;
    const char* line;  // in [broker]
    const char* username;
};

void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << c.name;
}

class GatewayConfigComment : public ::testing::TestWithParam<CommentCase> {};

// A comment after a value starts at # or ; with white space before it; without the white space
// the character belongs to the value.
TEST_P(GatewayConfigComment, EndsTheValue) {
    // The section header carries a comment too, so each case also shows that a header may have
    // one. The bus comes first because a text without one does not load.
    const QString text = QString::fromLatin1(kBus) + QStringLiteral("[broker]   # the broker\n") +
                         QString::fromLatin1(GetParam().line) + QLatin1Char('\n');
    const ConfigResult r = ParseGatewayConfig(text, {});
    ASSERT_TRUE(r.config) << r.error.toStdString();
    // The comparison is exact, so the blanks before the comment must go as well. In "gw;1 # c" the
    // semicolon follows a 1 and stays, while the # follows a blank and ends the value, which
    // leaves "gw;1".
    EXPECT_EQ(r.config->broker.username.toStdString(), GetParam().username);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GatewayConfigComment,
    ::testing::Values(CommentCase{"Hash", "username = gw1    # one per gateway", "gw1"},
                      CommentCase{"Semicolon", "username = gw1\t; one per gateway", "gw1"},
                      CommentCase{"HashInsideTheValue", "username = gw#1", "gw#1"},
                      CommentCase{"SemicolonInsideTheValue", "username = gw;1 # c", "gw;1"}),
    [](const ::testing::TestParamInfo<CommentCase>& info) { return info.param.name; });

// The blank after the equals sign is enough to make the # start a comment. The empty host that
// remains is an error and does not fall back to the default 127.0.0.1.
TEST(GatewayConfig, AValueThatIsOnlyACommentIsEmpty) {
    const ConfigResult r = ParseGatewayConfig(
        QString::fromLatin1(kBus) + QStringLiteral("[broker]\nhost = # none\n"), {});
    EXPECT_FALSE(r.config);
    EXPECT_EQ(r.error, QStringLiteral("line 5: host is empty"));
}

// Every ```ini block of the gateway's documentation, taken from the source tree, loads.
TEST(GatewayConfig, EveryExampleOfTheDocumentationLoads) {
    QFile doc(QStringLiteral(ZR_GATEWAY_DOC));
    // Text mode turns Windows line ends into plain ones, which the pattern below needs right after
    // "ini".
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly | QIODevice::Text)) << ZR_GATEWAY_DOC;
    const QString text = QString::fromUtf8(doc.readAll());
    // The lazy match stops at the first closing fence; a greedy one would take everything from the
    // first example to the last fence as one text. The option lets the dot run over line breaks.
    static const QRegularExpression kBlock(QStringLiteral("```ini\n(.*?)```"),
                                           QRegularExpression::DotMatchesEverythingOption);
    int examples = 0;
    for (const QRegularExpressionMatch& m : kBlock.globalMatch(text)) {
        ++examples;
        const ConfigResult r = ParseGatewayConfig(m.captured(1), {});
        ASSERT_TRUE(r.config) << "example " << examples << ": " << r.error.toStdString();
        // A comment taken into a value would show as its # or ; here.
        const BrokerConfig& b = r.config->broker;
        for (const QString& value : {b.host, b.clientId, b.topicPrefix, r.config->commands.topic}) {
            EXPECT_FALSE(value.contains(QLatin1Char('#')) || value.contains(QLatin1Char(';')))
                << value.toStdString();
        }
    }
    // Without this the test would pass with nothing checked if the pattern matched no block.
    EXPECT_GE(examples, 1);
}

// A TLS file that is not there or cannot be read is named with its line at load, not at the
// first connection.
TEST(GatewayConfig, TlsFilesThatCannotBeReadAreNamedWithTheirLine) {
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QFile caFile(ca);
    ASSERT_TRUE(caFile.open(QIODevice::WriteOnly));
    // No certificate, yet the last part of this test expects the file to load: loading looks at
    // whether the file is there and readable, not at what it holds.
    caFile.write("not checked here\n");
    caFile.close();
    const QString missing = dir.filePath(QStringLiteral("gw.key"));
    const struct {
        QString lines;
        QString error;
    } cases[] = {
        {QStringLiteral("tls_ca_file = %1\n").arg(missing),
         QStringLiteral("line 5: tls_ca_file %1 does not exist").arg(missing)},
        {QStringLiteral("tls_ca_file = %1\ntls_cert = %1\ntls_key = %2\n").arg(ca, missing),
         QStringLiteral("line 7: tls_key %1 does not exist").arg(missing)},
        {QStringLiteral("tls_ca_path = %1\n").arg(ca),
         QStringLiteral("line 5: tls_ca_path %1 is not a folder").arg(ca)},
        {QStringLiteral("tls_ca_file = %1\n").arg(dir.path()),
         QStringLiteral("line 5: tls_ca_file %1 is not a file").arg(dir.path())},
    };
    const QString path = dir.filePath(QStringLiteral("gw.conf"));
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(kBus) + "[broker]\n" + c.lines.toUtf8());
        // Closing writes out what is still buffered; LoadGatewayConfig opens the file by its path
        // and could otherwise find it empty or cut short.
        f.close();
        const ConfigResult r = LoadGatewayConfig(path, {});
        EXPECT_FALSE(r.config) << c.lines.toStdString();
        EXPECT_EQ(r.error.toStdString(), (path + QStringLiteral(": ") + c.error).toStdString());
    }
    // Every file there and readable: loaded.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(kBus) + "[broker]\ntls_ca_file = " + ca.toUtf8() + "\n");
    f.close();
    const ConfigResult r = LoadGatewayConfig(path, {});
    EXPECT_TRUE(r.config) << r.error.toStdString();
}

// The folder exists and only the file is missing. Just the start of the message is fixed, so a
// reason may follow the path.
TEST(GatewayConfig, AMissingFileIsNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.conf"));
    const ConfigResult r = LoadGatewayConfig(path, {});
    EXPECT_FALSE(r.config);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("cannot read ") + path)) << r.error.toStdString();
}

// Compares the whole message: the path from LoadGatewayConfig, then the parser's line, the allowed
// range and the refused value.
TEST(GatewayConfig, ABadFileNamesItselfAndTheLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(kBus) + "[broker]\nport = x\n");
    f.close();
    const ConfigResult r = LoadGatewayConfig(path, {});
    EXPECT_EQ(
        r.error.toStdString(),
        (path + QStringLiteral(": line 5: port must be a whole number from 1 to 65535, not 'x'"))
            .toStdString());
}

}  // namespace
