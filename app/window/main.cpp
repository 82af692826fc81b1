/*
 * Starts the console from its command line. Help and version are answered first, with no
 * application object; otherwise the parsed options fill a ConsoleOptions, which is moved into the
 * app object that runs the window. With --demo, simulated serial, UDP and USB stations are started
 * and put into those options before the console exists. The exit status is 2 for a bad option
 * value, 1 when the simulated stations cannot start, and 128 plus the signal after a stop by
 * signal.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "demo_stations.h"
#include "demo_usb_station.h"
#include "zr_tool_app.h"

namespace {

// One set of options serves two parsers, the early one that needs no display and the one run with
// the QApplication, so both accept the same names and the lookups by member work on either. An
// option added here must also be added in AddTo, or it is unknown to both.
struct ConsoleCommandLine {
    QCommandLineOption demo{
        QStringLiteral("demo"),
        QStringLiteral(
            "Start with simulated stations (one bus per model, addresses 0 to 3), listed "
            "first in the port selector and served over UDP on 127.0.0.1 (\"ethernet\" "
            "fills in the selected model's address and port).")};
    QCommandLineOption trafficRows{
        QStringLiteral("traffic-rows"),
        QStringLiteral("Exchanges the traffic monitor keeps (default 10000)."),
        QStringLiteral("N")};
    QCommandLineOption usbModel{
        QStringLiteral("usb-model"),
        QStringLiteral("With --demo: model of the simulated station on \"USB\" (3310, 3420, "
                       "3480 or 7640; default 3480)."),
        QStringLiteral("model"), QStringLiteral("3480")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                            QStringLiteral("Displays help on commandline options.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Displays version information.")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("ZR_Tool: service and test console for 3310, 3420, 3480 and 7640 "
                           "soldering stations.\n\n"
                           "SIGTERM, SIGINT and SIGHUP close the window safe: a profile run is\n"
                           "stopped with the Stop sequence, a settings apply is interrupted after\n"
                           "the command under way; one line per thing stopped goes to stderr with\n"
                           "the state left, and the exit status is 128 + the signal."));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(demo);
        parser.addOption(trafficRows);
        parser.addOption(usbModel);
    }
};

// --help and --version need no window: answered before the QApplication, which aborts without a
// display. Anything else (Qt's own options too) is left to the parser that runs with it.
bool AnswerWithoutDisplay(int argc, char** argv, const ConsoleCommandLine& line) {
    // There is no application object to ask for the arguments yet, so they are converted from argv
    // in the local encoding, program name included, as parse() expects.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    line.AddTo(parser);
    // Qt's own options are single-dash words (-platform, -reverse): not bundles of -h or -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    (void)parser.parse(arguments);
    // The result of parse() is ignored because options unknown here, such as Qt's own, make it
    // fail while help and version are still recognised. Help wins when both are given.
    if (parser.isSet(line.help)) {
        QString text = parser.helpText();
        // Without an application object the parser cannot name the program.
        const qsizetype usage = text.indexOf(QStringLiteral("Usage: "));
        // "Usage: " is 7 characters long, so the word from usage + 7 up to the next space is the
        // program's name, and only that word is replaced.
        if (usage >= 0) {
            const qsizetype end = text.indexOf(QLatin1Char(' '), usage + 7);
            text.replace(usage + 7, end - usage - 7, QStringLiteral("zr_tool"));
        }
        std::fputs(qPrintable(text), stdout);
        return true;
    }
    if (parser.isSet(line.version)) {
        std::printf("ZR_Tool %s\n", ZR_TOOL_VERSION);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const ConsoleCommandLine line;
    if (AnswerWithoutDisplay(argc, argv, line)) {
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZR_Tool"));
    QApplication::setApplicationVersion(QStringLiteral(ZR_TOOL_VERSION));

    QCommandLineParser parser;
    line.AddTo(parser);
    // Ends the process with an error message on an unknown option or a missing value. The
    // QApplication has already taken out the options that are Qt's own.
    parser.process(app);
    const QCommandLineOption& demo = line.demo;
    const QCommandLineOption& trafficRows = line.trafficRows;
    const QCommandLineOption& usbModel = line.usbModel;

    ConsoleOptions options;
    if (parser.isSet(trafficRows)) {
        bool ok = false;
        const int rows = parser.value(trafficRows).toInt(&ok);
        // Text that is not a whole number clears ok and is refused like 0 or 10000001. Without the
        // option the default in ConsoleOptions stays.
        if (!ok || rows < 1 || rows > 10'000'000) {
            std::fprintf(stderr, "zr_tool: --traffic-rows must be 1..10000000\n");
            return 2;
        }
        options.trafficCapacity = rows;
    }
    // Declared before zrTool and so destroyed after it: the console may use the simulated ports
    // and the USB station until its own destructor has finished.
    DemoStations stations;
    std::unique_ptr<DemoUsbStation> usbStation;  // outlives the console
    if (parser.isSet(demo)) {
        QString error;
        if (!stations.Start(&error)) {
            std::fprintf(stderr, "zr_tool: simulated stations unavailable: %s\n",
                         qPrintable(error));
            return 1;
        }
        options.extraPorts = stations.Ports();
        options.demoUdpPorts = stations.UdpPorts();
        // Text that is not a number becomes 0 and meets the same model check. Without --demo the
        // value is not looked at.
        const int model = parser.value(usbModel).toInt();
        if (!DemoUsbStation::IsKnownModel(model)) {
            std::fprintf(stderr, "zr_tool: no simulated model %s\n",
                         qPrintable(parser.value(usbModel)));
            return 2;
        }
        usbStation = std::make_unique<DemoUsbStation>(model);
        options.hidBackend = usbStation->Backend();
        options.hidMonitor = usbStation->Monitor();
    }
    CZR_ToolApp zrTool(std::move(options));
    zrTool.InitInstance();
    // Closed by a stop signal: the status a shell gives a process that signal ended.
    return zrTool.ExitSignal() != 0 ? 128 + zrTool.ExitSignal() : 0;
}
