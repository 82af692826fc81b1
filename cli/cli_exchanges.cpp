#include "cli_exchanges.h"

#include "cli_session.h"
#include "cli_trace.h"
#include "link_client.h"
#include "link_request.h"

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

bool IsRefusal(const QByteArray& payload) {
    return payload.size() > 1 && payload.at(1) == 'N';
}

int RunExchanges(ITransport& transport, TransportKind kind, QObject& /*context*/,
                 const CliOptions& options, QTextStream& out, QTextStream& err,
                 const std::function<bool()>& linkGone) {
    LinkClient client(transport, kind);
    client.SetTimeoutSeconds(options.timeoutSeconds);
    CliTracer tracer(options.model);
    if (options.trace) {
        client.SetExchangeObserver(&tracer);
    }
    if (!client.Start()) {
        err << "create work thread fail!" << Qt::endl;
        return kExitLinkFailed;
    }
    bool anyFailed = false;
    bool anyRefused = false;
    for (const QString& text : options.commands) {
        const LinkReply reply = client.Submit(static_cast<uint8_t>(options.address), text);
        if (reply.result < 0 && linkGone && linkGone()) {
            // Every command after it would fail the same way: say why once and stop.
            out << text << ": the station was unplugged" << Qt::endl;
            return kExitLinkFailed;
        }
        // The worker is idle again: the transport's word is about this exchange.
        out << FormatReplyLine(text, reply.result, reply.reply, options.model,
                               reply.result < 0 && transport.RequestMayStillArrive())
            << Qt::endl;
        anyFailed = anyFailed || reply.result < 0;
        anyRefused = anyRefused || reply.Refused();
    }
    return anyFailed ? kExitLinkFailed : anyRefused ? kExitRefused : kExitOk;
}
