/*
 * Sends the commands one after the other through a link client, prints a line for each and folds
 * the results into one exit status. The time-out and the observer are set before the client
 * starts.
 */
#include "cli_exchanges.h"

#include "cli_session.h"
#include "cli_trace.h"
#include "link_client.h"
#include "link_request.h"

// The second byte is the reply's status, so a payload of fewer than two bytes is no refusal.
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
        // The line is asked about only after a failure, and an empty linkGone skips the question.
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
    // A failure outranks a refusal: one of each gives kExitLinkFailed.
    return anyFailed ? kExitLinkFailed : anyRefused ? kExitRefused : kExitOk;
}
