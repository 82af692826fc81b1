/*
 * Turns the configuration text into a GatewayConfig, or into one message about the first thing
 * found wrong. The lines run in order through one Parser: a header sets the current section, and a
 * KEY = VALUE line goes to that section's method, which checks the value and stores it. After the
 * last line, Finish checks what only the whole file can show, and credentials from the environment
 * are laid on top. Loading from a path also looks at the TLS files on disk, using the line numbers
 * kept by the parse to say where each was named.
 */
#include "gateway_config.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

namespace {

// The section the next key belongs to. No header leads back to Top, so its keys must come before
// the first header.
enum class Section { Top, Broker, Bus, Commands };

// The line without its comment: one starts at # or ; at the line's start or after white space,
// so that values such as "gw#1" keep theirs.
QString WithoutComment(const QString& line) {
    // The first mark that qualifies ends the line: "a#b #c" becomes "a#b ", and the caller trims
    // the blank that is left.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if ((c == QLatin1Char('#') || c == QLatin1Char(';')) && (i == 0 || line[i - 1].isSpace())) {
            return line.left(i);
        }
    }
    return line;
}

// The state carried from line to line. The methods that check input return false after filling in
// `error`, and the parse stops there with `config` perhaps half filled. Nothing resets the fields,
// so one Parser serves one text.
struct Parser {
    GatewayConfig config;
    Section section = Section::Top;
    // Changes together with `section`, in Header. It is the first half of the entries in keyLines,
    // so port under [bus left] is kept as "bus left.port" and another bus may have a port of its
    // own.
    QString sectionName = QStringLiteral("top");  // "broker", "bus NAME", ...
    // Raised by ParseGatewayConfig before each line, so it counts from 1, and read by Fail for the
    // message.
    int lineNumber = 0;
    QString error;
    std::map<QString, int> keyLines;      // "SECTION.key" -> the line that gave it
    std::map<QString, int> sectionLines;  // "broker", "commands" -> their header's line

    // A key given twice in one section would silently win over the first; only the lists
    // that may go on over several lines are taken again.
    bool FirstTime(const QString& key) {
        const auto [it, added] =
            keyLines.try_emplace(sectionName + QLatin1Char('.') + key, lineNumber);
        if (added || key == QLatin1String("stations") || key == QLatin1String("allow")) {
            return true;
        }
        const QString where = sectionName == QLatin1String("top")
                                  ? QStringLiteral("at the top")
                                  : QStringLiteral("in [%1]").arg(sectionName);
        return Fail(QStringLiteral("%1 is given twice %2, on line %3 and on line %4")
                        .arg(key, where)
                        .arg(it->second)
                        .arg(lineNumber));
    }

    // For [broker] and [commands] only. Bus sections may come several times under different names,
    // which Header compares itself.
    bool Once(const QString& name) {
        const auto [it, added] = sectionLines.try_emplace(name, lineNumber);
        if (added) {
            return true;
        }
        return Fail(QStringLiteral("[%1] is given twice, on line %2 and on line %3")
                        .arg(name)
                        .arg(it->second)
                        .arg(lineNumber));
    }

    // Only the two lower-case words pass: "True" and "1" are refused, and `out` then keeps its
    // value.
    bool Bool(const QString& key, const QString& value, bool& out) {
        if (value == QLatin1String("true") || value == QLatin1String("false")) {
            out = value == QLatin1String("true");
            return true;
        }
        return Fail(QStringLiteral("%1 must be true or false, not '%2'").arg(key, value));
    }

    // Always returns false, so that a caller can set the message and leave in one statement.
    bool Fail(const QString& message) {
        error = QStringLiteral("line %1: %2").arg(lineNumber).arg(message);
        return false;
    }

    // Both limits are allowed values. `out` is written only after the checks, so a refused value
    // leaves the default in place. A number too large for int makes toInt report failure and gets
    // the same message as a word would.
    bool Int(const QString& key, const QString& value, int low, int high, int& out) {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < low || v > high) {
            return Fail(QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                            .arg(key)
                            .arg(low)
                            .arg(high)
                            .arg(value));
        }
        out = v;
        return true;
    }

    bool Header(const QString& inner) {
        // Empty parts are dropped, so extra blanks between "bus" and the name do no harm.
        const QStringList words = inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 1 && words[0] == QLatin1String("broker")) {
            section = Section::Broker;
            sectionName = words[0];
            return Once(sectionName);
        }
        if (words.size() == 1 && words[0] == QLatin1String("commands")) {
            section = Section::Commands;
            sectionName = words[0];
            return Once(sectionName);
        }
        if (words.size() == 2 && words[0] == QLatin1String("bus")) {
            static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_-]+$"));
            if (!kName.match(words[1]).hasMatch()) {
                return Fail(QStringLiteral("bus name '%1' may hold only letters, digits, _ and -")
                                .arg(words[1]));
            }
            for (const BusConfig& bus : config.buses) {
                if (bus.name == words[1]) {
                    return Fail(QStringLiteral("bus '%1' is named twice").arg(words[1]));
                }
            }
            // Bus() writes to the last element, so the new bus must go to the end before its keys
            // are read. They land in it until another bus header follows.
            config.buses.push_back({});
            config.buses.back().name = words[1];
            section = Section::Bus;
            sectionName = QStringLiteral("bus ") + words[1];
            return true;
        }
        // "[bus]" without a name and "[bus a b]" end here too, since their word counts fit none of
        // the cases above.
        return Fail(QStringLiteral("unknown section [%1]; expected [broker], [commands] or "
                                   "[bus NAME]")
                        .arg(inner));
    }

    bool Top(const QString& key, const QString& value) {
        if (key == QLatin1String("interval_ms")) {
            return Int(key, value, 50, 3600000, config.intervalMs);
        }
        if (key == QLatin1String("timeout_s")) {
            // A stop waits for the exchange a bus is in: the unit's TimeoutStopSec holds it.
            return Int(key, value, 1, kMaxTimeoutSeconds, config.timeoutSeconds);
        }
        if (key == QLatin1String("offline_after")) {
            return Int(key, value, 1, 1000, config.offlineAfter);
        }
        if (key == QLatin1String("reopen_ms")) {
            return Int(key, value, 50, 3600000, config.reopenMs);
        }
        if (key == QLatin1String("metrics_s")) {
            // Given in seconds and kept in milliseconds: 10 becomes 10000, and the upper limit of
            // 3600 becomes 3600000, which still fits an int.
            int seconds = 0;
            const bool ok = Int(key, value, 0, 3600, seconds);
            config.metricsMs = seconds * 1000;
            return ok;
        }
        return Fail(QStringLiteral("unknown key '%1'").arg(key));
    }

    bool Broker(const QString& key, const QString& value) {
        BrokerConfig& b = config.broker;
        if (key == QLatin1String("port")) {
            return Int(key, value, 1, 65535, b.port);
        }
        if (key == QLatin1String("keepalive_s")) {
            return Int(key, value, 5, 3600, b.keepAliveSeconds);
        }
        if (key == QLatin1String("retry_min_ms")) {
            return Int(key, value, 10, 3600000, b.retryMinMs);
        }
        if (key == QLatin1String("retry_max_ms")) {
            return Int(key, value, 10, 3600000, b.retryMaxMs);
        }
        // At least one character and no MQTT wildcard. A slash at the end is refused below because
        // the topics add their own: "zr/" would give "zr//gateway".
        static const QRegularExpression kPrefix(QStringLiteral("^[^#+]+$"));
        const bool isPrefix =
            key == QLatin1String("topic_prefix") || key == QLatin1String("discovery_prefix");
        // Tested before the two prefixes part ways: discovery_prefix is stored just below, while
        // topic_prefix goes on to the text fields.
        if (isPrefix && (!kPrefix.match(value).hasMatch() || value.endsWith(QLatin1Char('/')))) {
            return Fail(QStringLiteral("%1 must not be empty, hold # or + or end in /").arg(key));
        }
        if (key == QLatin1String("discovery_prefix")) {
            config.discovery.prefix = value;
            return true;
        }
        if (key == QLatin1String("discovery")) {
            return Discovery(value);
        }
        // The plain text keys share one path: the name picks the field, and the value is checked
        // and then stored through the pointer. Null means that the key is unknown, so that test
        // has to come first.
        QString* text = key == QLatin1String("host")           ? &b.host
                        : key == QLatin1String("client_id")    ? &b.clientId
                        : key == QLatin1String("topic_prefix") ? &b.topicPrefix
                        : key == QLatin1String("username")     ? &b.username
                        : key == QLatin1String("password")     ? &b.password
                        : key == QLatin1String("tls_ca_file")  ? &b.tlsCaFile
                        : key == QLatin1String("tls_ca_path")  ? &b.tlsCaPath
                        : key == QLatin1String("tls_cert")     ? &b.tlsCertFile
                        : key == QLatin1String("tls_key")      ? &b.tlsKeyFile
                                                               : nullptr;
        if (text == nullptr) {
            return Fail(QStringLiteral("unknown key '%1' in [broker]").arg(key));
        }
        // Only the password may be empty. For the others a blank value would wipe out a default
        // such as the host 127.0.0.1.
        if (value.isEmpty() && key != QLatin1String("password")) {
            return Fail(QStringLiteral("%1 is empty").arg(key));
        }
        // The id is a level of the gateway's own topic, and the broker's last will goes there.
        static const QRegularExpression kClientId(QStringLiteral("[#+/]"));
        if (key == QLatin1String("client_id") && kClientId.match(value).hasMatch()) {
            return Fail(QStringLiteral("client_id '%1' must not hold #, + or /: it is a level of "
                                       "the topic PREFIX/gateway/CLIENT_ID")
                            .arg(value));
        }
        *text = value;
        return true;
    }

    // Writing "none" has the same effect as leaving the key out.
    bool Discovery(const QString& value) {
        if (value == QLatin1String("homeassistant") || value == QLatin1String("none")) {
            config.discovery.homeAssistant = value == QLatin1String("homeassistant");
            return true;
        }
        return Fail(QStringLiteral("discovery must be homeassistant or none, not '%1'").arg(value));
    }

    bool Stations(BusConfig& bus, const QString& value) {
        // The list may go on over several lines; an address is unique on the whole bus.
        std::set<int> seen;
        // Filled from what earlier lines stored: after "stations = 3480:1, 3420:2" a further line
        // with 7640:2 is refused.
        for (const StationConfig& s : bus.stations) {
            seen.insert(s.address);
        }
        for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = item.trimmed().split(QLatin1Char(':'));
            bool modelOk = false;
            bool addressOk = false;
            // value() gives an empty string for a part that is not there, so "3480" without a
            // colon fails the address conversion instead of reading past the list. The size test
            // below is for "3480:1:2".
            const int number = parts.value(0).toInt(&modelOk);
            const int address = parts.value(1).toInt(&addressOk);
            if (parts.size() != 2 || !modelOk || !addressOk) {
                return Fail(QStringLiteral("station '%1' must be MODEL:ADDRESS, e.g. 3480:1")
                                .arg(item.trimmed()));
            }
            // Any whole number gets through the conversion above; whether it is a known model is
            // decided here.
            const std::optional<StationModel> model = ModelOfNumber(parts.value(0).trimmed());
            if (!model) {
                return Fail(QStringLiteral("model %1 is not one of 3310, 3420, 3480, 7640")
                                .arg(parts.value(0).trimmed()));
            }
            if (address < 0 || address > 255) {
                return Fail(QStringLiteral("address %1 is outside 0..255").arg(address));
            }
            // Only the address counts, not the model: 3480:1 and 3420:1 clash on one bus, while
            // another bus may use address 1 again.
            if (!seen.insert(address).second) {
                return Fail(QStringLiteral("address %1 is named twice on bus '%2'")
                                .arg(address)
                                .arg(bus.name));
            }
            bus.stations.push_back({*model, number, address});
        }
        return true;
    }

    bool Bus(const QString& key, const QString& value) {
        // The section becomes Bus only after Header has added an element, so the list is not empty
        // here.
        BusConfig& bus = config.buses.back();
        if (key == QLatin1String("kind")) {
            if (value == QLatin1String("serial")) {
                bus.kind = TransportKind::Rs232;
            } else if (value == QLatin1String("usb")) {
                bus.kind = TransportKind::Usb;
            } else if (value == QLatin1String("udp")) {
                bus.kind = TransportKind::Ethernet;
            } else {
                return Fail(QStringLiteral("kind must be serial, usb or udp, not '%1'").arg(value));
            }
            return true;
        }
        if (key == QLatin1String("port")) {
            // Taken as it stands, because its form depends on the kind, which may come on a later
            // line. Finish refuses an empty one.
            bus.port = value;
            return true;
        }
        if (key == QLatin1String("stations")) {
            return Stations(bus, value);
        }
        if (key == QLatin1String("local_port")) {
            return Int(key, value, 1, 65535, bus.localPort);
        }
        return Fail(QStringLiteral("unknown key '%1' in [bus %2]").arg(key, bus.name));
    }

    bool Commands(const QString& key, const QString& value) {
        if (key == QLatin1String("topic")) {
            // These are MQTT's wildcards, with which a subscription would match more than one
            // topic. An empty topic passes here and is weighed against the allow list in Finish.
            if (value.contains(QLatin1Char('#')) || value.contains(QLatin1Char('+'))) {
                return Fail(QStringLiteral("the command topic must not hold # or +"));
            }
            config.commands.topic = value;
            return true;
        }
        if (key == QLatin1String("max_age_s")) {
            return Int(key, value, 1, 3600, config.commands.maxAgeSeconds);
        }
        if (key == QLatin1String("allow_plain_commands")) {
            return Bool(key, value, config.commands.allowPlain);
        }
        if (key == QLatin1String("allow")) {
            // C and two digits or capital letters: "C51" passes, "c51" and "C511" do not. Codes
            // from several allow lines add up.
            static const QRegularExpression kCode(QStringLiteral("^C[0-9A-Z]{2}$"));
            for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString code = item.trimmed();
                if (!kCode.match(code).hasMatch()) {
                    return Fail(QStringLiteral("command code '%1' must be C and two characters, "
                                               "e.g. C51")
                                    .arg(code));
                }
                config.commands.allowedCodes << code;
            }
            return true;
        }
        return Fail(QStringLiteral("unknown key '%1' in [commands]").arg(key));
    }

    bool Line(const QString& raw) {
        // The comment goes before the header test, so that "[broker] # main" still ends in ]. The
        // second trim takes away the blanks that stood before the comment.
        const QString line = WithoutComment(raw.trimmed()).trimmed();
        if (line.isEmpty()) {
            return true;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                return Fail(QStringLiteral("a section header must end with ]"));
            }
            return Header(line.mid(1, line.size() - 2).trimmed());
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // -1 means there is no equals sign, 0 that there is no key before it. Only the first one
        // splits the line, so "password = a=b" gives the value "a=b".
        if (eq <= 0) {
            return Fail(QStringLiteral("expected KEY = VALUE"));
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Asked before the value is handed on, so a second one is refused before it can overwrite
        // the first.
        if (!FirstTime(key)) {
            return false;
        }
        switch (section) {
            case Section::Top:
                return Top(key, value);
            case Section::Broker:
                return Broker(key, value);
            case Section::Bus:
                return Bus(key, value);
            case Section::Commands:
                return Commands(key, value);
        }
        return false;
    }

    // Two USB buses must not end up on one device: "auto" (the first station found) only when
    // it is the sole USB bus, and a path only once.
    bool UsbBusesApart(const BusConfig& bus) {
        if (bus.kind != TransportKind::Usb) {
            return true;
        }
        for (const BusConfig& other : config.buses) {
            if (&other == &bus || other.kind != TransportKind::Usb) {
                continue;
            }
            // Whichever of the two comes first in the file, "auto" is refused beside another USB
            // bus, since it might pick that bus's device.
            if (bus.port == QLatin1String("auto")) {
                error = QStringLiteral(
                            "bus '%1' takes the first USB station found (port = auto); "
                            "with several usb buses name each one's device path")
                            .arg(bus.name);
                return false;
            }
            // The buses lie in one vector, so a lower address means earlier in the file. A clash
            // is found at the later bus, and the message names the two in file order.
            if (&other < &bus && other.port == bus.port) {
                error = QStringLiteral("buses '%1' and '%2' name the same USB device %3")
                            .arg(other.name, bus.name, bus.port);
                return false;
            }
        }
        return true;
    }

    bool LocalPortOnUdp(const BusConfig& bus) {
        // The key is noticed by its value: a serial bus at the default 7500 passes, one at 7501 is
        // refused.
        if (bus.kind != TransportKind::Ethernet && bus.localPort != BusConfig{}.localPort) {
            error = QStringLiteral("bus '%1': local_port is for udp buses").arg(bus.name);
            return false;
        }
        return true;
    }

    // Runs once, after the last line. The messages go straight into `error` rather than through
    // Fail, because something missing or at odds has no single line to name.
    bool Finish() {
        lineNumber = 0;
        if (config.buses.empty()) {
            error = QStringLiteral("no [bus NAME] section: nothing to poll");
            return false;
        }
        for (const BusConfig& bus : config.buses) {
            if (bus.port.isEmpty()) {
                error = QStringLiteral("bus '%1' names no port").arg(bus.name);
                return false;
            }
            if (bus.stations.empty()) {
                error = QStringLiteral("bus '%1' names no stations").arg(bus.name);
                return false;
            }
            if (!UsbBusesApart(bus) || !LocalPortOnUdp(bus)) {
                return false;
            }
        }
        const BrokerConfig& b = config.broker;
        // True when exactly one of the two is given. Past this point, testing the certificate
        // alone also covers the key.
        if (b.tlsCertFile.isEmpty() != b.tlsKeyFile.isEmpty()) {
            error = QStringLiteral("tls_cert and tls_key go together");
            return false;
        }
        if (!b.tlsCertFile.isEmpty() && !b.UsesTls()) {
            error = QStringLiteral("tls_cert needs tls_ca_file or tls_ca_path");
            return false;
        }
        // Compared only now because the two may come in either order, or one may be left to its
        // default: retry_min_ms = 60000 alone fails against the default maximum of 30000. Equal
        // values pass.
        if (b.retryMaxMs < b.retryMinMs) {
            error = QStringLiteral("retry_max_ms is below retry_min_ms");
            return false;
        }
        const CommandConfig& c = config.commands;
        // Naming neither is valid and leaves commands off.
        if (c.topic.isEmpty() != c.allowedCodes.isEmpty()) {
            error = QStringLiteral(
                "[commands] needs both a topic and an allow list; without them the gateway "
                "takes no commands");
            return false;
        }
        return true;
    }
};

// A TLS file that is not there or cannot be read would only show at the first connection, as
// the library's "Invalid function arguments provided."
QString CheckNamedFiles(const GatewayConfig& config, const std::map<QString, int>& lines) {
    const BrokerConfig& b = config.broker;
    // The order decides which fault is reported when several files have one.
    const std::pair<const char*, const QString*> files[] = {{"tls_ca_file", &b.tlsCaFile},
                                                            {"tls_ca_path", &b.tlsCaPath},
                                                            {"tls_key", &b.tlsKeyFile},
                                                            {"tls_cert", &b.tlsCertFile}};
    for (const auto& [key, path] : files) {
        if (path->isEmpty()) {
            continue;
        }
        const QString name = QString::fromLatin1(key);
        // The same form that FirstTime stores: sectionName, a dot and the key. Without an entry
        // the message simply carries no line number.
        const auto line = lines.find(QStringLiteral("broker.") + name);
        const QString where =
            line == lines.end() ? QString() : QStringLiteral("line %1: ").arg(line->second);
        const QFileInfo info(*path);
        const bool folder = name == QLatin1String("tls_ca_path");
        QString why;
        if (!info.exists()) {
            why = QStringLiteral("does not exist");
        } else if (folder && !info.isDir()) {
            why = QStringLiteral("is not a folder");
        } else if (!folder && !info.isFile()) {
            why = QStringLiteral("is not a file");
        } else if (folder ? !info.isReadable() || !info.isExecutable() : !info.isReadable()) {
            // A folder needs the execute right besides the read right: without it the files inside
            // cannot be reached, even if their names can be listed.
            why = QStringLiteral("cannot be read");
        } else if (!folder) {
            // The rights alone do not prove that a file opens, so it is opened once. It is closed
            // again when `file` goes out of scope.
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) {
                why = QStringLiteral("cannot be read: ") + file.errorString();
            }
        }
        if (!why.isEmpty()) {
            // One call with all four strings fills the places in a single pass, so a "%1" inside
            // the path is not taken for a place to fill.
            return QStringLiteral("%1%2 %3 %4").arg(where, name, *path, why);
        }
    }
    return {};
}

}  // namespace

ConfigResult ParseGatewayConfig(const QString& text, const QProcessEnvironment& environment) {
    Parser parser;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++parser.lineNumber;
        if (!parser.Line(line)) {
            return {std::nullopt, parser.error, {}};
        }
    }
    if (!parser.Finish()) {
        return {std::nullopt, parser.error, {}};
    }
    // What counts is that the variable exists: one set to an empty string still replaces the
    // file's value. This comes after the parse, so the file's own rules for these keys do not
    // apply to it.
    if (environment.contains(QLatin1String(kEnvUsername))) {
        parser.config.broker.username = environment.value(QLatin1String(kEnvUsername));
    }
    if (environment.contains(QLatin1String(kEnvPassword))) {
        parser.config.broker.password = environment.value(QLatin1String(kEnvPassword));
    }
    return {std::move(parser.config), {}, std::move(parser.keyLines)};
}

ConfigResult LoadGatewayConfig(const QString& path, const QProcessEnvironment& environment) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // This message already names the path, so it leaves before the prefix is added below.
        return {
            std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), {}};
    }
    ConfigResult result = ParseGatewayConfig(QString::fromUtf8(file.readAll()), environment);
    // The files are looked at only when the text itself was accepted.
    if (result.config) {
        result.error = CheckNamedFiles(*result.config, result.lines);
        if (!result.error.isEmpty()) {
            // Dropping the config means a caller need only test `config` to know whether the load
            // succeeded.
            result.config.reset();
        }
    }
    if (!result.config) {
        result.error = path + QStringLiteral(": ") + result.error;
    }
    return result;
}
