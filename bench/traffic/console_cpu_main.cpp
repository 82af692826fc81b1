// The console's CPU use while it polls a simulated 3480 once a second, with the traffic panel
// shown (or hidden) and the log full: the console on the offscreen platform, against the
// simulated stations of the demo in this process. Prints the process's CPU time and that of the
// window thread over the measuring time, as a share of one core.
//   bench_console_cpu [--seconds S] [--panel shown|hidden] [--rows N] [--accessibility on|off]
// With "--accessibility on" Qt's accessibility is switched on in the process, as an assistive
// technology on the desktop does: under a session bus with the AT-SPI bus running (see
// docs/performance.md) that is the real bridge; elsewhere the widgets' side of it. "off" switches
// it off even where the desktop asks for it. Without the option the platform decides.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <ctime>

#include "demo_stations.h"
#include "status_poll_record.h"
#include "traffic_log.h"
#include "traffic_panel.h"
#include "zr_tool_dlg.h"

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop, sleeping while nothing is due, as the console does.
void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int seconds = 60;
    bool shown = true;
    int rows = TrafficLog::kDefaultCapacity;
    QString accessibility;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) {
            seconds = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--panel")) {
            shown = args[i + 1] != QLatin1String("hidden");
        } else if (args[i] == QLatin1String("--rows")) {
            rows = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--accessibility")) {
            accessibility = args[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: bench_console_cpu [--seconds S] [--panel shown|hidden] "
                         "[--rows N] [--accessibility on|off]\n");
            return 2;
        }
    }

    DemoStations stations;
    QString error;
    if (!stations.Start(&error)) {
        std::fprintf(stderr, "no simulated stations: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    ConsoleOptions options;
    options.extraPorts = stations.Ports();
    options.moduleFolder = dir.path();
    options.logFolder = dir.path();
    options.recordFolder = dir.path();
    if (accessibility == QLatin1String("on")) {
        QAccessible::setActive(true);
    } else if (accessibility == QLatin1String("off")) {
        QAccessible::setActive(false);
    }
    CZR_ToolDlg console(options);
    console.OnInitDialog();
    console.show();

    // The rows a long session leaves behind, older than the polls to come.
    ExchangeRecord record = StatusPollRecord(QDateTime::currentMSecsSinceEpoch() - rows * 1000LL);
    for (int i = 0; i < rows; ++i) {
        console.trafficLog().OnExchange(record);
        record.startedMs += 1000;
    }
    ConsoleControls& c = console.controls();
    c.port->setCurrentIndex(0);  // the 3480 bus
    console.OnOpenClose();
    if (!console.IsOpen()) {
        std::fprintf(stderr, "the simulated 3480 did not open\n");
        return 1;
    }
    if (shown) {
        console.findChild<QToolButton*>(QStringLiteral("TrafficToggle"))->click();
    }
    Pump(5000);  // the read sequence after Open, then the steady polls

    const uint64_t firstSequence = console.trafficLog().lastSequence();
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double window0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double window = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - window0;
    const uint64_t exchanges = console.trafficLog().lastSequence() - firstSequence;

    std::printf("accessibility %s, platform %s\n", QAccessible::isActive() ? "active" : "inactive",
                qPrintable(QGuiApplication::platformName()));
    std::printf("panel %s, %d rows shown, %llu exchanges in %.1f s\n", shown ? "shown" : "hidden",
                console.traffic()->model().rowCount(), static_cast<unsigned long long>(exchanges),
                elapsed);
    std::printf("process CPU %.3f s = %.2f %% of a core\n", process, 100.0 * process / elapsed);
    std::printf("window thread CPU %.3f s = %.2f %% of a core\n", window, 100.0 * window / elapsed);
    console.OnClose();
    return 0;
}
