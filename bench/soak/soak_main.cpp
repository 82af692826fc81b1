// Soak: the console's core, link worker and serial transport against a simulated station on a
// pseudo-terminal, polling the status as the operation page does, with every sample recorded to
// CSV and fed to the curve. Prints the resident memory at start and end, the exchanges per result
// and whether every temperature the station reported is in the CSV exactly once.
//
//   soak [--exchanges N] [--model 3310|3420|3480|7640] [--period-ms P]
//
// A connection the console closes after a failure is opened again, as a person would. Without a
// finished exchange for 30 s the soak stops and says so.
//
// Exits 0 when nothing was lost, 1 otherwise, 2 on a usage or setup error.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "console_core.h"
#include "curve_surface.h"
#include "error_report.h"
#include "pty_server.h"
#include "recorder.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "sim_bus.h"
#include "soak_station.h"

namespace {

constexpr uint8_t kAddress = 0;
constexpr auto kStallBound = std::chrono::seconds(30);

struct Options {
    long exchanges = 100000;
    int model = 3480;
    int periodMs = 1;
};

bool ParseOptions(const QStringList& args, Options& options) {
    for (int i = 1; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        const QString value = ok ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--exchanges")) {
            options.exchanges = value.toLong(&ok);
            ok = ok && options.exchanges > 0;
        } else if (args[i] == QLatin1String("--model")) {
            options.model = value.toInt(&ok);
        } else if (args[i] == QLatin1String("--period-ms")) {
            options.periodMs = value.toInt(&ok);
            ok = ok && options.periodMs >= 0;
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
        ++i;
    }
    return true;
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

StationModel ModelOf(int number) {
    switch (number) {
        case 3310:
            return StationModel::Ro3310;
        case 3420:
            return StationModel::Di3420;
        case 7640:
            return StationModel::Ri7640;
        default:
            return StationModel::Da3480;
    }
}

// Status temperatures (channels 1..3) of a positive "C10" reply as the station sent it.
bool ReportedTemperatures(const ReplyWire& wire, Sample& out) {
    SimBytes bytes;
    for (const ReplyPiece& piece : wire) {
        bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
    // status, start, length (2), address, 'P', group, sub-code, flags A, B, tool, data...
    constexpr size_t kData = 11;
    if (bytes.size() < kData + 17 + 2 || bytes[0] != kStatusAck || bytes[5] != 'P' ||
        bytes[6] != '1' || bytes[7] != '0') {
        return false;
    }
    const auto word = [&](size_t n) { return bytes[kData + n] * 256 + bytes[kData + n + 1]; };
    out = {static_cast<uint16_t>(word(15)), static_cast<uint16_t>(word(13)),
           static_cast<uint16_t>(word(11))};
    return true;
}

// The rows of the CSV files in the folder, oldest file first; false when one is unreadable.
bool ReadCsvRows(const QString& folder, std::vector<Sample>& rows, long& badLines) {
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {  // line 0 is the header
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty()) {
                continue;
            }
            const QList<QByteArray> fields = line.split(',');
            bool ok = fields.size() == 4;
            Sample s{};
            for (int k = 0; ok && k < 3; ++k) {
                s[static_cast<size_t>(k)] = static_cast<uint16_t>(fields[k + 1].toUInt(&ok));
            }
            if (!ok) {
                ++badLines;
                continue;
            }
            rows.push_back(s);
        }
    }
    return !files.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);  // the curve draws its labels with fonts
    Options options;
    if (!ParseOptions(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: soak [--exchanges N] [--model 3310|3420|3480|7640] [--period-ms P]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString recordFolder = dir.path() + QStringLiteral("/record");
    QDir().mkpath(recordFolder);

    // The station and what it reports, seen on the simulator's side of the line.
    SimBus bus;
    if (!bus.AddStation(options.model, kAddress)) {
        std::fprintf(stderr, "soak: unknown model %d\n", options.model);
        return 2;
    }
    std::mutex reportedLock;
    std::vector<Sample> reported;
    std::atomic<long long> lastReplyMs{0};
    const auto msNow = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    bus.SetReplyTap([&](int, const ReplyWire& wire) {
        lastReplyMs = msNow();
        Sample s{};
        if (ReportedTemperatures(wire, s)) {
            std::lock_guard guard(reportedLock);
            reported.push_back(s);
        }
    });
    PtyServer server(bus);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }

    // The console's link, wired as the window wires it.
    SystemClock clock;
    SoakPrompts prompts;
    ErrorReport errorLog(dir.path(), clock);
    long reportedErrors = 0;
    SerialPortKit kit;
    SerialTransport serial(kit, [&](const QString& message) {
        ++reportedErrors;
        errorLog.Write(message, QStringLiteral("soak"), __LINE__);
    });
    ConnectSerialTransport(kit, serial);
    CountingTransport counted(serial, [&] {
        return "the station's last reply " + std::to_string(msNow() - lastReplyMs.load()) +
               " ms before, " + std::to_string(serial.PendingLength()) + " bytes pending";
    });
    ConsoleCore core(ConsoleCore::Transports{&counted, nullptr, nullptr, nullptr});

    CurveSurface curve;
    curve.InitCurve(480, 240);
    curve.SetScale(0, 100);
    long curveRepaints = 0;
    Recorder recorder(recordFolder, clock, prompts, errorLog, &curve, [&] { ++curveRepaints; });
    QObject::connect(&core, &ConsoleCore::unitChanged, [&] { recorder.OnCurveUnit(); });

    SoakStation station(ModelOf(options.model), core, recorder, prompts);
    core.SetActiveStation(&station);
    core.SetCloseConnection([&] {
        CloseSerialLink(kit);
        core.SetOpen(false);
    });
    const auto say = [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
    if (!OpenSerialLink(kit, QString::fromStdString(server.SlavePath()), say, say)) {
        std::fprintf(stderr, "soak: cannot open %s\n", server.SlavePath().c_str());
        return 2;
    }
    core.SetOpen(true);
    if (!core.Start()) {
        std::fprintf(stderr, "soak: the link worker did not start\n");
        return 2;
    }
    recorder.OnSaveClicked(Qt::Checked, recordFolder);
    recorder.OnChannelClicked(1, {Qt::Checked, Qt::Checked, Qt::Checked});
    if (!recorder.recording()) {
        std::fprintf(stderr, "soak: recording did not start\n");
        return 2;
    }

    {
        // The soak's own record of every sample, touched now so that it is not counted as growth.
        std::lock_guard guard(reportedLock);
        const size_t room = static_cast<size_t>(options.exchanges) + 1000;
        reported.reserve(room + reported.size());
        const size_t had = reported.size();
        reported.resize(had + room);
        reported.resize(had);
    }
    const long rssStart = ResidentKiB();
    const auto started = std::chrono::steady_clock::now();
    auto lastProgress = started;
    long lastDone = 0;
    long reopens = 0;
    bool stalled = false;
    QTimer poll;
    poll.setInterval(options.periodMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const long done = counted.Done();
        const auto now = std::chrono::steady_clock::now();
        if (done != lastDone) {
            lastDone = done;
            lastProgress = now;
        }
        stalled = now - lastProgress > kStallBound;
        // The last exchange counts once its reply has been handled too.
        if ((done >= options.exchanges && !station.InFlight()) || stalled) {
            poll.stop();
            app.quit();
            return;
        }
        if (!core.isOpen() && !station.InFlight()) {
            if (OpenSerialLink(kit, QString::fromStdString(server.SlavePath()), say, say)) {
                core.SetOpen(true);
                ++reopens;
            }
        }
        station.Poll();
    });
    poll.start();
    app.exec();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long rssEnd = ResidentKiB();
    const QString lastMessage = core.messageText();
    const bool wasOpen = core.isOpen();
    const bool wasInFlight = station.InFlight();

    core.Stop();
    recorder.OnSaveClicked(Qt::Unchecked, recordFolder);  // writes what is still waiting
    CloseSerialLink(kit);
    server.Stop();

    std::vector<Sample> rows;
    long badLines = 0;
    const bool readable = ReadCsvRows(recordFolder, rows, badLines);
    std::vector<Sample> sent;
    {
        std::lock_guard guard(reportedLock);
        sent = reported;
    }
    // Every reported sample once, in order: the CSV must be the reported sequence, less only the
    // replies that came too late for a failed exchange.
    long failed = 0;
    for (const auto& [name, count] : counted.Results()) {
        failed += name == "reply" ? 0 : count;
    }
    size_t matched = 0;
    size_t firstMismatch = rows.size();
    for (size_t i = 0; i < sent.size() && matched < rows.size(); ++i) {
        if (rows[matched] == sent[i]) {
            ++matched;
        } else if (firstMismatch == rows.size()) {
            firstMismatch = matched;
        }
    }
    const long missing = static_cast<long>(sent.size()) - static_cast<long>(rows.size());
    const bool kept = readable && badLines == 0 && matched == rows.size() && missing >= 0 &&
                      missing <= failed && !stalled;

    std::printf("soak: model %d, %ld exchanges in %.1f s (%.0f per second), poll period %d ms\n",
                options.model, counted.Done(), seconds, counted.Done() / seconds, options.periodMs);
    std::printf("resident memory: start %ld KiB, end %ld KiB (%+ld KiB)\n", rssStart, rssEnd,
                rssEnd - rssStart);
    std::printf("exchanges per result:\n");
    for (const auto& [name, count] : counted.Results()) {
        std::printf("  %-24s %ld\n", name.c_str(), count);
    }
    const std::vector<std::string> failures = counted.Failures();
    for (size_t i = 0; i < failures.size() && i < 10; ++i) {
        std::printf("  %s\n", failures[i].c_str());
    }
    std::printf("samples reported by the station: %zu\n", sent.size());
    std::printf("samples decoded by the console:  %ld\n", station.Samples());
    std::printf("rows in the CSV:                 %zu (unreadable lines %ld)\n", rows.size(),
                badLines);
    std::printf("curve repaints: %ld, transport errors reported: %ld, reopened: %ld\n",
                curveRepaints, reportedErrors, reopens);
    if (stalled) {
        std::printf(
            "STALLED: no exchange finished for %lld s (open %d, in flight %d, message "
            "line \"%s\")\n",
            static_cast<long long>(kStallBound.count()), wasOpen, wasInFlight,
            qPrintable(lastMessage));
    }
    if (!kept) {
        std::printf("LOST OR DUPLICATED: %zu of %zu rows in order, first mismatch at row %zu\n",
                    matched, rows.size(), firstMismatch);
        return 1;
    }
    if (missing == 0) {
        std::printf("every reported sample is in the CSV exactly once, in order\n");
    } else {
        std::printf(
            "every sample the console received is in the CSV once, in order; %ld replies "
            "came after their exchange had failed\n",
            missing);
    }
    return 0;
}
