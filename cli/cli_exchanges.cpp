/*
 * Sends the commands strictly one after the other through a link worker on its own thread. One
 * shared LinkRequest carries each request out and its reply back, each side under its own lock.
 * The result handler prints a line and submits the next command, so the chain drives itself until
 * the list is used up or a post fails, and then the event loop quits.
 */
#include "cli_exchanges.h"

#include <QEventLoop>
#include <chrono>
#include <functional>

#include "cli_session.h"
#include "cli_trace.h"
#include "link_request.h"
#include "link_worker.h"
#include "result_handoff.h"

namespace {

// How long the worker gets to end once the last result is in.
constexpr std::chrono::milliseconds kWorkerEndWait{1000};

}  // namespace

void WriteRequest(LinkRequest& request, TransportKind kind, const CliOptions& options,
                  const QString& text) {
    std::lock_guard lock(request.requestLock);
    request.transportKind = kind;
    request.stationAddress = static_cast<uint8_t>(options.address);
    request.endAddress = 0;
    request.timeoutSeconds = options.timeoutSeconds;
    request.requestBytes.fill(0);
    // The address leads and the text follows, so "C10" to station 1 becomes 1, 'C', '1', '0' with
    // a length of 4. The text size is not checked here; ParseCliOptions has limited it to 193.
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

bool IsRefusal(const QByteArray& payload) {
    // The first byte is skipped, and a payload of one byte or none is no refusal.
    return payload.size() > 1 && payload.at(1) == 'N';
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
        // submitNext has already moved `next` on, so the command this result answers is at next -
        // 1. TakeReply must come before submitNext, which reuses the same request record.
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

    // A failed exchange does not end the run, but a failed post does: no result would arrive to
    // continue the chain.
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
    // A failed exchange outranks a refusal when both occurred.
    return anyFailed ? kExitLinkFailed : anyRefused ? kExitRefused : kExitOk;
}
