#pragma once

#include <memory>

#include "link_request.h"
#include "link_worker.h"
#include "result_handoff.h"
#include "settings_link.h"

class QObject;

// Settings exchanges through a link worker of their own over one transport (serving `kind`), for
// zr_cli and tests. Results come back on the thread of `context`.
class WorkerSettingsLink final : public ISettingsLink {
  public:
    WorkerSettingsLink(ITransport& transport, QObject* context,
                       TransportKind kind = TransportKind::Rs232);
    ~WorkerSettingsLink() override;
    WorkerSettingsLink(const WorkerSettingsLink&) = delete;
    WorkerSettingsLink& operator=(const WorkerSettingsLink&) = delete;

    bool Start();
    void SetReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
    int Submit(uint8_t address, const QString& text, int timeoutSeconds) override;
    bool RequestMayStillArrive() const override { return transport_.RequestMayStillArrive(); }

  private:
    ITransport& transport_;
    TransportKind kind_;
    LinkRequest request_;
    Receiver receiver_;
    // Declared before the worker, so that the worker has ended before the hand-off goes.
    std::unique_ptr<ResultHandoff> handoff_;
    std::unique_ptr<LinkWorker> worker_;
};
