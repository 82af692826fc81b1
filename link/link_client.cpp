/*
 * Turns the worker's asynchronous exchange into a blocking call. Submit fills the shared request
 * record and posts it. The worker runs the exchange, stores the reply in that record and delivers
 * the result through the hand-off to OnResult, which clears the flag Submit's event loop waits on.
 */
#include "link_client.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <mutex>

namespace {

// How long the worker gets to end once the client goes.
constexpr std::chrono::milliseconds kWorkerEndWait{1000};

LinkWorker::Transports Serving(ITransport& transport, TransportKind kind) {
    LinkWorker::Transports transports{};
    transports[static_cast<size_t>(kind)] = &transport;
    return transports;
}

}  // namespace

LinkClient::LinkClient(ITransport& transport, TransportKind kind)
    : kind_(kind),
      handoff_(&context_, [this](const LinkResultMessage& m) { OnResult(m); }),
      worker_(request_, Serving(transport, kind),
              [this](const LinkResultMessage& m) { handoff_.Deliver(m); }) {}

LinkClient::~LinkClient() {
    // Comes first because the worker may be blocked in Deliver, waiting for this thread, which no
    // longer handles events here.
    handoff_.Abort();
    worker_.RequestStop();
    // The stop flag alone does not wake a worker idling on an empty queue.
    worker_.Post(WM_LINK_QUIT);
    worker_.WaitForEnd(kWorkerEndWait);
}

bool LinkClient::Start() {
    return worker_.Start();
}

LinkReply LinkClient::Submit(uint8_t address, const QString& text) {
    // The address byte takes one of the 195 payload bytes, so 194 characters fit and 195 are
    // refused.
    if (!WriteSingleRequest(request_, kind_, address, text, timeoutSeconds_)) {
        return {link_result::kLengthError, {}};
    }
    last_ = {};
    waiting_ = true;
    if (!worker_.Post(WM_LINK_SINGLE)) {
        waiting_ = false;
        return {link_result::kTimeout, {}};
    }
    // The result is handed to this thread; the port's notifications run meanwhile.
    while (waiting_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return last_;
}

void LinkClient::OnResult(const LinkResultMessage& message) {
    if (message.message != WM_LINK_SINGLE_DONE) {
        return;
    }
    last_.result = message.result;
    // On a negative result the reply stays empty, as Submit left it.
    if (message.result >= 0) {
        std::lock_guard lock(request_.replyLock);
        last_.reply = QByteArray(reinterpret_cast<const char*>(request_.replyBytes.data()),
                                 request_.replyLength);
    }
    waiting_ = false;
}
