/*
 * Turns the command line into a GatewayOptions, with a message in `error` when it cannot be used.
 * The arguments are read from left to right, and the first one that is unknown or lacks its value
 * ends the reading at once. Only when all have been read are the combinations checked, so the
 * order in which options are given does not matter to those rules. The help text for the same
 * options stands beside the parser and has to be kept in step with it by hand.
 */
#include "gateway_options.h"

#include <optional>

#include "ipv4.h"

GatewayOptions ParseGatewayOptions(const QStringList& arguments) {
    GatewayOptions o;
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--check")) {
            o.check = true;
        } else if (a == QLatin1String("--config") || a == QLatin1String("--broker")) {
            if (i + 1 >= arguments.size()) {
                o.error = a + QStringLiteral(" needs a value");
                return o;
            }
            // Steps over the value, so that the loop does not take it for an option.
            const QString value = arguments[++i];
            if (a == QLatin1String("--config")) {
                o.configPath = value;
                continue;
            }
            // The broker may be named by host name, so only the port is read here.
            o.brokerHost = value;
            // Set again for each --broker, so that "--broker a:2000 --broker b" ends with b at
            // 1883 and not at the port of the first.
            o.brokerPort = 1883;
            if (value.contains(QLatin1Char(':'))) {
                const std::optional<HostAndPort> parsed = SplitHostPort(value.toStdString());
                if (!parsed) {
                    o.error = QStringLiteral("--broker wants HOST[:PORT], not '%1'").arg(value);
                    return o;
                }
                o.brokerHost = QString::fromStdString(parsed->host);
                o.brokerPort = parsed->port;
            }
            // The last check below reads an empty host as "no --broker given", so an empty one has
            // to be refused here.
            if (o.brokerHost.isEmpty()) {
                o.error = QStringLiteral("--broker wants HOST[:PORT], not '%1'").arg(value);
                return o;
            }
        } else {
            o.error = QStringLiteral("unknown argument '%1'").arg(a);
            return o;
        }
    }
    // The first rule that applies gives the message. --check comes first because it needs a file
    // even beside --demo or --help, and the general demand for a file follows. The third rule then
    // finds --demo together with a file, and the last one "--config FILE --broker HOST".
    if (o.check && o.configPath.isEmpty()) {
        o.error = QStringLiteral("--check needs --config FILE");
    } else if (!o.help && !o.demo && o.configPath.isEmpty()) {
        o.error = QStringLiteral("name a configuration file with --config FILE, or try --demo");
    } else if (o.demo && !o.configPath.isEmpty()) {
        o.error = QStringLiteral("--demo brings its own stations; leave out --config");
    } else if (!o.demo && !o.brokerHost.isEmpty()) {
        o.error = QStringLiteral("--broker goes with --demo; name the broker in the file");
    }
    return o;
}

QString GatewayHelpText() {
    return QStringLiteral(
        "Usage: zr_gateway --config FILE\n"
        "       zr_gateway --check --config FILE\n"
        "       zr_gateway --demo [--broker HOST[:PORT]]\n"
        "Polls soldering and rework stations on one or more buses with the status query and\n"
        "publishes what they report to an MQTT broker, until it is ended with Ctrl+C or SIGTERM.\n"
        "SIGHUP reads the configuration file again and applies it; a file that is refused is\n"
        "logged and the gateway goes on with the configuration it has.\n"
        "\n"
        "  --config FILE          buses, stations, broker and commands (see docs/gateway.md)\n"
        "  --check                load the file and the files it names, report and exit\n"
        "  --demo                 simulated stations on four pseudo-terminal buses, published\n"
        "                         under zr/demo to the broker at 127.0.0.1:1883\n"
        "  --broker HOST[:PORT]   the demo's broker instead (default port 1883)\n"
        "  --help                 show this text\n"
        "\n"
        "The broker's user name and password may come from the environment instead of the\n"
        "file: ZR_GATEWAY_USERNAME, ZR_GATEWAY_PASSWORD. Neither is ever printed.\n"
        "\n"
        "Topics (PREFIX from the file):\n"
        "  PREFIX/gateway/CLIENT_ID         online / offline (last will)\n"
        "  PREFIX/BUS/ADDRESS/availability  online / offline\n"
        "  PREFIX/BUS/ADDRESS/CHANNEL/status  JSON, retained\n"
        "  PREFIX/BUS/ADDRESS/counters      answered and failed exchanges, JSON\n"
        "Commands are taken only when the file names a command topic and allowed codes.\n"
        "\n"
        "Exit status: 0 after a clean stop (or a file that --check accepts), 1 when it cannot\n"
        "start, 2 for a bad command line or configuration file (a service does not restart on\n"
        "2: starting again would not mend it).\n");
}
