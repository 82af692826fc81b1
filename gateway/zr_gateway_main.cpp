/*
 * Runs the gateway as a command-line program. It takes its configuration from simulated demo buses
 * or from a file, starts a ReloadableGateway with it and stays in the Qt event loop until told to
 * stop. The signal handlers do no more than set atomic flags; a timer in main polls them, so
 * stopping and reloading happen on the main thread. The exit code tells a gateway that could not
 * run from bad arguments or a bad configuration.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "gateway_options.h"
#include "log_priority.h"
#include "reloadable_gateway.h"
#include "simulated_buses.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCannotStart = 1;
// Also returned when the configuration file cannot be loaded, not just for a bad command line.
constexpr int kExitBadArguments = 2;

// A handler can interrupt the program at any point, so it must not call into Qt or the gateway;
// setting a flag is all it does.
std::atomic<bool> stopRequested{false};
std::atomic<bool> reloadRequested{false};

void OnSignal(int) {
    stopRequested = true;
}

void OnReloadSignal(int) {
    reloadRequested = true;
}

// Serves as the gateway's log function too. The static mutex keeps lines from different threads
// from mixing, and the journal check is made once, on the first call. Text is formatted before the
// lock is taken, so two lines may come out in a slightly different order than their times.
void PrintLine(const QString& line) {
    static std::mutex lock;
    static const bool journal = StderrIsJournal();
    const QByteArray text =
        (StderrLine(line, journal, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)) +
         QLatin1Char('\n'))
            .toLocal8Bit();
    std::lock_guard guard(lock);
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

// A message that ends the program, as an error for the journal.
void PrintFatal(const QString& text) {
    const QString line = QStringLiteral("zr_gateway: ") + text;
    // The journal reads a leading "<3>" as the priority "error"; on a terminal it would be noise,
    // so it is left out there.
    std::fputs(((StderrIsJournal() ? QStringLiteral("<3>") : QString()) + line + QLatin1Char('\n'))
                   .toLocal8Bit()
                   .constData(),
               stderr);
}

GatewayConfig DemoConfig(const GatewayOptions& options, const std::vector<BusConfig>& buses) {
    GatewayConfig config;
    config.buses = buses;
    config.broker.clientId = QStringLiteral("zr_gateway_demo");
    config.broker.topicPrefix = QStringLiteral("zr/demo");
    // The port is taken over only together with a host; otherwise both keep the defaults of
    // GatewayConfig.
    if (!options.brokerHost.isEmpty()) {
        config.broker.host = options.brokerHost;
        config.broker.port = options.brokerPort;
    }
    return config;
}

// Stations are summed over the buses: two buses with 3 and 1 stations are reported as 2 bus(es), 4
// station(s).
QString CheckSummary(const QString& path, const GatewayConfig& config) {
    int stations = 0;
    for (const BusConfig& bus : config.buses) {
        stations += static_cast<int>(bus.stations.size());
    }
    return QStringLiteral(
               "%1: configuration accepted: %2 bus(es), %3 station(s), broker %4:%5 "
               "as %6, %7\n")
        .arg(path)
        .arg(config.buses.size())
        .arg(stations)
        .arg(config.broker.host)
        .arg(config.broker.port)
        .arg(config.broker.clientId,
             config.commands.Enabled() ? QStringLiteral("commands on %1").arg(config.commands.topic)
                                       : QStringLiteral("read-only"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const GatewayOptions options = ParseGatewayOptions(app.arguments());
    // Help is looked at before the error, so a command line that has both prints the help and
    // exits with 0.
    if (options.help) {
        std::fputs(GatewayHelpText().toLocal8Bit().constData(), stdout);
        return kExitOk;
    }
    if (!options.error.isEmpty()) {
        PrintFatal(options.error + QStringLiteral(" (try --help)"));
        return kExitBadArguments;
    }

    // Declared before the gateway and therefore destroyed after it, so the simulated buses outlast
    // the gateway that is configured with them.
    SimulatedBuses simulated;
    GatewayConfig config;
    if (options.demo) {
        for (const BusConfig& bus : DemoBusLayout()) {
            QString error;
            if (!simulated.Add(bus, &error)) {
                PrintFatal(QStringLiteral("demo bus %1: %2").arg(bus.name, error));
                return kExitCannotStart;
            }
        }
        config = DemoConfig(options, simulated.Buses());
    } else {
        const ConfigResult loaded =
            LoadGatewayConfig(options.configPath, QProcessEnvironment::systemEnvironment());
        if (!loaded.config) {
            PrintFatal(loaded.error);
            return kExitBadArguments;
        }
        config = *loaded.config;
        // A check ends here, before a gateway exists, so no bus or broker connection is started.
        if (options.check) {
            std::fputs(qPrintable(CheckSummary(options.configPath, config)), stdout);
            return kExitOk;
        }
    }

    // Before the start, so that a reload asked for meanwhile waits instead of ending the program.
    std::signal(SIGHUP, OnReloadSignal);
    // The demo configuration comes from no file, hence the empty path.
    ReloadableGateway gateway(options.demo ? QString() : options.configPath,
                              QProcessEnvironment::systemEnvironment(), PrintLine);
    QString error;
    if (!gateway.Start(config, &error)) {
        PrintFatal(error);
        return kExitCannotStart;
    }
    PrintLine(QStringLiteral("publishing under %1 to %2:%3 every %4 ms")
                  .arg(config.broker.topicPrefix, config.broker.host)
                  .arg(config.broker.port)
                  .arg(config.intervalMs));

    if (options.demo) {
        PrintLine(QStringLiteral("watch it with: mosquitto_sub -h %1 -p %2 -t '%3/#' -v")
                      .arg(config.broker.host)
                      .arg(config.broker.port)
                      .arg(config.broker.topicPrefix));
    }
    // Until here both signals keep their default action, so an interrupt during the start ends the
    // program at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    int exitCode = kExitOk;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&gateway, &exitCode] {
        // A stop wins over a pending reload. The reload flag is cleared before Reload runs, so a
        // SIGHUP arriving during the reload is kept for the next tick, while several within one
        // tick lead to a single reload.
        if (stopRequested) {
            QCoreApplication::quit();
        } else if (reloadRequested.exchange(false)) {
            gateway.Reload();
            if (!gateway.Running()) {
                // Nothing runs: a supervisor that restarts on failure gets its chance.
                exitCode = kExitCannotStart;
                QCoreApplication::quit();
            }
        }
    });
    // The poll interval bounds the delay: a signal is acted on after about 100 ms at most while
    // the event loop is free.
    watch.start(100);
    app.exec();
    // Reached after a requested stop and after a failed reload alike.
    gateway.Stop();
    return exitCode;
}
