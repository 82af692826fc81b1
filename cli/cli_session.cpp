#include "cli_session.h"

#include <QEventLoop>
#include <chrono>

#include "cli_trace.h"
#include "cli_udp_session.h"
#include "link_failure_text.h"
#include "link_request.h"
#include "link_worker.h"
#include "result_handoff.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"

namespace {

// How long the worker gets to end once the last result is in.
constexpr std::chrono::milliseconds kWorkerEndWait{1000};

void WriteRequest(LinkRequest& request, TransportKind kind, const CliOptions& options,
                  const QString& text) {
    std::lock_guard lock(request.requestLock);
    request.transportKind = kind;
    request.stationAddress = static_cast<uint8_t>(options.address);
    request.endAddress = 0;
    request.timeoutSeconds = options.timeoutSeconds;
    request.requestBytes.fill(0);
    request.requestBytes[0] = request.stationAddress;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Command texts are ASCII: the low 8 bits of each character.
        request.requestBytes[static_cast<size_t>(i) + 1] =
            static_cast<uint8_t>(text[i].unicode() & 0xFF);
    }
    request.requestLength = static_cast<int32_t>(text.size()) + 1;
}

QByteArray TakeReply(LinkRequest& request) {
    std::lock_guard lock(request.replyLock);
    return QByteArray(reinterpret_cast<const char*>(request.replyBytes.data()),
                      request.replyLength);
}

}  // namespace

bool IsRefusal(const QByteArray& payload) {
    return payload.size() > 1 && payload.at(1) == 'N';
}

QString FormatReplyLine(const QString& command, LinkResult result, const QByteArray& payload) {
    if (result < 0) {
        return command + ": " + ReadFailText(result);
    }
    // The console's hex form: "%02X " per byte.
    QString line = command + ": ";
    for (const char byte : payload) {
        line += QString::asprintf("%02X ", static_cast<unsigned char>(byte));
    }
    return line;
}

int RunCliSession(const CliOptions& options, QTextStream& out, QTextStream& err) {
    if (!options.udpHost.isEmpty()) {
        return RunUdpCliSession(options, out, err);
    }
    const auto report = [&err](const QString& message) { err << message << Qt::endl; };

    SerialPortKit kit;
    SerialTransport transport(kit, report);
    ConnectSerialTransport(kit, transport);
    if (!OpenSerialLink(kit, options.port, report, report)) {
        err << "cannot open " << options.port << Qt::endl;
        return kExitLinkFailed;
    }
    const int status = RunExchanges(transport, TransportKind::Rs232, kit, options, out, err);
    CloseSerialLink(kit);
    return status;
}

int RunExchanges(ITransport& transport, TransportKind kind, QObject& context,
                 const CliOptions& options, QTextStream& out, QTextStream& err) {
    LinkRequest request;
    QEventLoop loop;
    qsizetype next = 0;
    bool anyFailed = false;
    bool anyRefused = false;

    // Declared before the worker, so the worker has ended before the hand-off goes.
    std::function<void()> submitNext;
    ResultHandoff handoff(&context, [&](const LinkResultMessage& m) {
        const QByteArray reply = TakeReply(request);
        out << FormatReplyLine(options.commands[next - 1], m.result, reply) << Qt::endl;
        anyFailed = anyFailed || m.result < 0;
        anyRefused = anyRefused || (m.result >= 0 && IsRefusal(reply));
        submitNext();
    });
    LinkWorker::Transports transports{};
    transports[static_cast<size_t>(kind)] = &transport;
    CliTracer tracer(options.model);
    LinkWorker worker(request, transports,
                      [&handoff](const LinkResultMessage& m) { handoff.Deliver(m); });
    if (options.trace) {
        worker.SetExchangeObserver(&tracer);
    }

    submitNext = [&] {
        if (next >= options.commands.size()) {
            loop.quit();
            return;
        }
        const QString& text = options.commands[next++];
        WriteRequest(request, kind, options, text);
        if (!worker.Post(WM_LINK_SINGLE)) {
            out << text << ": post thread message fial" << Qt::endl;
            anyFailed = true;
            loop.quit();
        }
    };

    if (!worker.Start()) {
        err << "create work thread fail!" << Qt::endl;
        return kExitLinkFailed;
    }
    // The first request goes out once the loop runs, so every quit finds it running.
    QMetaObject::invokeMethod(
        &context, [&] { submitNext(); }, Qt::QueuedConnection);
    loop.exec();

    handoff.Abort();
    worker.RequestStop();
    worker.Post(WM_LINK_QUIT);
    worker.WaitForEnd(kWorkerEndWait);
    return anyFailed ? kExitLinkFailed : anyRefused ? kExitRefused : kExitOk;
}
