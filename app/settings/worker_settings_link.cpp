/*
 * Runs settings requests through a LinkWorker over a single transport. Submit writes the text into
 * the shared request_ and posts a message; the worker's result goes through the hand-off to the
 * constructor's lambda, which copies the reply out of request_ and calls the receiver.
 */
#include "worker_settings_link.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds kWorkerEndWait{1000};

}  // namespace

WorkerSettingsLink::WorkerSettingsLink(ITransport& transport, QObject* context, TransportKind kind)
    : transport_(transport), kind_(kind) {
    handoff_ = std::make_unique<ResultHandoff>(context, [this](const LinkResultMessage& m) {
        std::array<uint8_t, LINK_PAYLOAD_MAX> reply{};
        int length = 0;
        {
            // The reply is copied under the lock and the receiver called after its release, so a
            // slow receiver doesn't hold the lock. The clamp keeps the copy within the local
            // buffer.
            std::lock_guard lock(request_.replyLock);
            length = std::clamp(request_.replyLength, 0, LINK_PAYLOAD_MAX);
            std::copy_n(request_.replyBytes.begin(), length, reply.begin());
        }
        if (receiver_) {
            receiver_(m.result, reply.data(), m.result < 0 ? 0 : length);
        }
    });
    ResultHandoff* handoff = handoff_.get();
    LinkWorker::Transports transports{};
    // Only the slot for `kind` is filled; the other transports stay null.
    transports[static_cast<size_t>(kind)] = &transport;
    worker_ = std::make_unique<LinkWorker>(
        request_, transports, [handoff](const LinkResultMessage& m) { handoff->Deliver(m); });
}

// Results are cut off first, so none reaches the receiver during teardown; then the worker is told
// to stop, woken by the quit message and given up to a second to end.
WorkerSettingsLink::~WorkerSettingsLink() {
    handoff_->Abort();
    worker_->RequestStop();
    worker_->Post(WM_LINK_QUIT);
    worker_->WaitForEnd(kWorkerEndWait);
    worker_.reset();
}

bool WorkerSettingsLink::Start() {
    return worker_->Start();
}

int WorkerSettingsLink::Submit(uint8_t address, const QString& text, int timeoutSeconds) {
    if (!WriteSingleRequest(request_, kind_, address, text, timeoutSeconds)) {
        return -1;  // longer than a request can carry: refused, never cut short
    }
    // A failed post returns the same -1 as a text that is too long.
    return worker_->Post(WM_LINK_SINGLE) ? 0 : -1;
}
