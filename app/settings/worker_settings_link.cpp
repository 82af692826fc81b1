#include "worker_settings_link.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds kWorkerEndWait{1000};

}  // namespace

WorkerSettingsLink::WorkerSettingsLink(ITransport& transport, QObject* context, TransportKind kind)
    : kind_(kind) {
    handoff_ = std::make_unique<ResultHandoff>(context, [this](const LinkResultMessage& m) {
        std::array<uint8_t, LINK_PAYLOAD_MAX> reply{};
        int length = 0;
        {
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
    transports[static_cast<size_t>(kind)] = &transport;
    worker_ = std::make_unique<LinkWorker>(
        request_, transports, [handoff](const LinkResultMessage& m) { handoff->Deliver(m); });
}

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
    {
        std::lock_guard lock(request_.requestLock);
        request_.transportKind = kind_;
        request_.stationAddress = address;
        request_.endAddress = 0;
        request_.timeoutSeconds = timeoutSeconds;
        request_.requestBytes.fill(0);
        request_.requestBytes[0] = address;
        const int n = std::min(static_cast<int>(text.size()), LINK_PAYLOAD_MAX - 1);
        for (int i = 0; i < n; ++i) {
            // Command texts are ASCII.
            request_.requestBytes[static_cast<size_t>(i) + 1] =
                static_cast<uint8_t>(text[i].unicode() & 0xFF);
        }
        request_.requestLength = n + 1;
    }
    return worker_->Post(WM_LINK_SINGLE) ? 0 : -1;
}
