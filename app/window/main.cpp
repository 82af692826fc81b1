/*
 * Reads the command line into a set of options, starts the simulated stations if asked, and hands
 * everything to the console. Bad option values end the program with status 2 and stations that
 * cannot start with status 1, in both cases before the console exists.
 */
#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <memory>

#include "demo_stations.h"
#include "demo_usb_station.h"
#include "zr_tool_app.h"

int main(int argc, char** argv) {
    // Must come before the parser, which takes the arguments, the name and the version from the
    // application object.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZR_Tool"));
    QApplication::setApplicationVersion(QStringLiteral(ZR_TOOL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "ZR_Tool: service and test console for 3310, 3420, 3480 and 7640 soldering stations."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral(
            "Start with simulated stations (one bus per model, addresses 0 to 3), listed "
            "first in the port selector and served over UDP on 127.0.0.1 (\"ethernet\" "
            "fills in the selected model's address and port)."));
    parser.addOption(demo);
    const QCommandLineOption trafficRows(
        QStringLiteral("traffic-rows"),
        QStringLiteral("Exchanges the traffic monitor keeps (default 10000)."),
        QStringLiteral("N"));
    parser.addOption(trafficRows);
    const QCommandLineOption usbModel(
        QStringLiteral("usb-model"),
        QStringLiteral("With --demo: model of the simulated station on \"USB\" (3310, 3420, "
                       "3480 or 7640; default 3480)."),
        QStringLiteral("model"), QStringLiteral("3480"));
    parser.addOption(usbModel);
    // Ends the process itself after --help, --version or an unknown option, so nothing below runs
    // then.
    parser.process(app);

    ConsoleOptions options;
    if (parser.isSet(trafficRows)) {
        bool ok = false;
        const int rows = parser.value(trafficRows).toInt(&ok);
        // Text that is not a number, or too large for an int, clears ok. Thus "abc" and "0" are
        // refused and "500" is stored; without the option the default in ConsoleOptions stands.
        if (!ok || rows < 1 || rows > 10'000'000) {
            std::fprintf(stderr, "zr_tool: --traffic-rows must be 1..10000000\n");
            return 2;
        }
        options.trafficCapacity = rows;
    }
    // Declared before the console because locals are destroyed in reverse order: the console goes
    // first, then the USB station, then these buses, so nothing it uses disappears under it.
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
        // Text that is not a number becomes 0 and is left to the model check. The option is read
        // only in this branch, so without --demo it has no effect.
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
    // There is no exec call here: once this returns, the locals are destroyed and the process ends
    // with status 0.
    zrTool.InitInstance();
    return 0;
}
