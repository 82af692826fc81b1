// Round trips of one "C10" status exchange over a pseudo-terminal against the simulated
// station, through the console's link layer (port kit, transport, worker, result hand-off),
// next to a pyserial script doing the same exchange and the wire time at 115200 baud.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "link_request.h"
#include "link_worker.h"
#include "pty_server.h"
#include "result_handoff.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "sim_bus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times one request over a single pseudo-terminal in two ways, first through the link layer in
// this process, then through a Python script run as a child process, and prints both beside the
// calculated wire time. The link run is a chain: a posted message starts the worker, the hand-off
// brings the result to a callback, and that callback stores the time and posts the next message
// until the count is reached. An empty optional stands for a failed run; it becomes a "failed" row
// and exit code 1.
constexpr int kModel = 3420;
constexpr uint8_t kAddress = 1;
constexpr char kCommand[] = "C10";
// Exchanges made before timing starts; the script gets the same number, so both runs discard
// equally many.
constexpr int kWarmup = 20;

struct Figures {
    double medianUs = 0;
    double p90Us = 0;
    double perSecond = 0;
    int replyBytes = 0;
};

// Takes a copy because it sorts. The list must not be empty, or mid - 1 would wrap around. With
// four values mid is 2, and the result is the mean of elements 1 and 2.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Nearest-rank percentile, as the script computes it.
double Percentile(std::vector<double> values, int percent) {
    std::sort(values.begin(), values.end());
    // Adding 99 before the division rounds up: 21 values at 90 percent give (1890 + 99) / 100 =
    // 19, so the 19th smallest is returned, at index 18.
    const size_t rank = (values.size() * static_cast<size_t>(percent) + 99) / 100;
    return values[std::max<size_t>(rank, 1) - 1];
}

// Exchanges as the console makes them: the request record, the worker, the hand-off back to
// this (the port's owner) thread.
std::optional<Figures> MeasureLinkLayer(const QString& port, int count) {
    const auto report = [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
    SerialPortKit kit;
    SerialTransport transport(kit, report);
    ConnectSerialTransport(kit, transport);
    if (!OpenSerialLink(kit, port, report, report)) {
        return std::nullopt;
    }

    LinkRequest request;
    {
        std::lock_guard lock(request.requestLock);
        const std::string text = kCommand;
        request.stationAddress = kAddress;
        // The payload is the address byte followed by the command text without its terminator: 1,
        // 'C', '1', '0', length 4.
        request.requestBytes[0] = kAddress;
        std::copy(text.begin(), text.end(), request.requestBytes.begin() + 1);
        request.requestLength = static_cast<int32_t>(text.size()) + 1;
    }

    QEventLoop loop;
    std::vector<double> times;
    int done = 0;
    bool failed = false;
    Figures figures;
    Clock::time_point sent;
    Clock::time_point start;
    // Declared ahead of the hand-off because the callback captures it by reference, but filled in
    // only once the worker it posts to exists.
    std::function<void()> postNext;

    ResultHandoff handoff(&kit, [&](const LinkResultMessage& m) {
        // Read the clock before any bookkeeping, so that storing results does not count towards
        // the exchange.
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
        if (m.result < 0) {
            std::fprintf(stderr, "exchange failed: %d\n", m.result);
            failed = true;
            loop.quit();
            return;
        }
        figures.replyBytes = m.result;
        // The throughput clock starts when the last warm-up reply arrives. With a count of 500,
        // replies 21 to 520 are timed, and the total spans exactly those 500 exchanges.
        if (++done == kWarmup) {
            start = Clock::now();
        } else if (done > kWarmup) {
            times.push_back(us);
        }
        if (done == kWarmup + count) {
            const double total = std::chrono::duration<double>(Clock::now() - start).count();
            figures.perSecond = count / total;
            loop.quit();
            return;
        }
        // The next request leaves only after this reply was handled, so there is never more than
        // one under way.
        postNext();
    });
    // Declared after everything it uses, so it is destroyed first, while the hand-off, request and
    // transport still exist.
    LinkWorker worker(request, {&transport, nullptr, nullptr, nullptr},
                      [&handoff](const LinkResultMessage& m) { handoff.Deliver(m); });
    postNext = [&] {
        // Taken before the post, so the time includes waking the worker as well as the exchange
        // itself.
        sent = Clock::now();
        worker.Post(WM_LINK_SINGLE);
    };
    if (!worker.Start()) {
        return std::nullopt;
    }
    // Queued, so the first request goes out once the event loop below is running.
    QMetaObject::invokeMethod(
        &kit, [&] { postNext(); }, Qt::QueuedConnection);
    loop.exec();
    handoff.Abort();
    // The stop flag is set before the quit message is posted, and the port is closed only after
    // waiting up to a second for the worker to end.
    worker.RequestStop();
    worker.Post(WM_LINK_QUIT);
    worker.WaitForEnd(std::chrono::milliseconds(1000));
    CloseSerialLink(kit);
    if (failed || times.empty()) {
        return std::nullopt;
    }
    figures.medianUs = Median(times);
    figures.p90Us = Percentile(times, 90);
    return figures;
}

std::optional<Figures> MeasurePython(const QString& interpreter, const QString& script,
                                     const QString& port, int count) {
    QProcess python;
    python.start(interpreter, {script, "--port", port, "--address", QString::number(kAddress),
                               "--command", kCommand, "--count", QString::number(count), "--warmup",
                               QString::number(kWarmup)});
    // False also when the interpreter cannot be started or two minutes pass; a child still running
    // then is killed by the QProcess destructor on return.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", python.readAllStandardError().constData());
        return std::nullopt;
    }
    Figures figures;
    for (const QString& line : QString::fromLocal8Bit(python.readAllStandardOutput()).split('\n')) {
        const QStringList words = line.split(' ');
        // Expects "name value" lines; anything else, such as the empty piece after the last
        // newline, is skipped. A figure the script does not print stays 0.
        if (words.size() != 2) {
            continue;
        }
        if (words[0] == "median_us") {
            figures.medianUs = words[1].toDouble();
        } else if (words[0] == "p90_us") {
            figures.p90Us = words[1].toDouble();
        } else if (words[0] == "per_second") {
            figures.perSecond = words[1].toDouble();
        } else if (words[0] == "reply_bytes") {
            figures.replyBytes = words[1].toInt();
        }
    }
    return figures;
}

void PrintRow(const char* name, const std::optional<Figures>& f) {
    if (f) {
        std::printf("%-30s %10.1f %10.1f %12.1f\n", name, f->medianUs, f->p90Us, f->perSecond);
    } else {
        std::printf("%-30s %10s %10s %12s\n", name, "failed", "failed", "failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 500;
    QString script = QStringLiteral(ZR_ROUNDTRIP_SCRIPT);
    // Debian's interpreter, the one python3-serial installs for.
    QString interpreter = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QStringList args = QCoreApplication::arguments();
    // Options are read in pairs, so a last option without a value is ignored, as is an unknown
    // name with its value.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--count") {
            // Text that is not a number converts to 0 and is raised to 1, which leaves at least
            // one timed exchange.
            count = std::max(1, args[i + 1].toInt());
        } else if (args[i] == "--script") {
            script = args[i + 1];
        } else if (args[i] == "--python") {
            interpreter = args[i + 1];
        }
    }

    SimBus bus;
    if (!bus.AddStation(kModel, kAddress)) {
        std::fprintf(stderr, "cannot add the station\n");
        return 1;
    }
    PtyServer pty(bus);
    std::string error;
    if (!pty.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const QString port = QString::fromStdString(pty.SlavePath());

    // The runs share one port and so go one after the other, with the station serving until both
    // are done.
    const std::optional<Figures> link = MeasureLinkLayer(port, count);
    const std::optional<Figures> python = MeasurePython(interpreter, script, port, count);
    pty.Stop();

    // 4-byte payload: a 9-byte frame; the reply as it came back.
    const int requestBytes = 1 + static_cast<int>(sizeof kCommand - 1) + 5;
    const int replyBytes = link ? link->replyBytes : python ? python->replyBytes : 0;
    // Ten bits a byte: if the reply had 41 bytes, 9 + 41 = 50 bytes would be 500 bits, about 4340
    // us at 115200 baud.
    const double wireUs = (requestBytes + replyBytes) * 10 * 1e6 / kSerialBaudRate;

    std::printf("\"%s\" to a %d at address %d over a pseudo-terminal, %d exchanges after %d\n",
                kCommand, kModel, kAddress, count, kWarmup);
    std::printf("%-30s %10s %10s %12s\n", "", "median us", "p90 us", "exchanges/s");
    PrintRow("zr link layer (kit, worker)", link);
    PrintRow("python3 pyserial script", python);
    std::printf("%-30s %10.1f %10.1f %12.1f\n", "wire time at 115200 baud", wireUs, wireUs,
                1e6 / wireUs);
    std::printf("(request %d bytes + reply %d bytes, 10 bits a byte)\n", requestBytes, replyBytes);
    return link && python ? 0 : 1;
}
