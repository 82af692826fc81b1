#pragma once

#include <atomic>

#include "hid_device.h"
#include "transport.h"

// Frames and replies over the station's HID device. Both steps run on the link worker.
class HidTransport final : public ITransport {
  public:
    explicit HidTransport(HidDevice& device) : device_(device) {}

    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override {
        return HidSend(payload, n, timeoutSeconds);
    }
    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override {
        return HidReceive(payloadOut, lengthOut, timeoutSeconds);
    }
    LinkResult ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                             uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;

    bool RequestMayStillArrive() const override { return mayStillArrive_; }

    // Frames the payload, drops the input reports still waiting from an earlier exchange and
    // writes the frame as output reports.
    LinkResult HidSend(const uint8_t* payload, int n, int timeoutSeconds);
    // Assembles the reply from input reports; the padding of the last one is ignored.
    LinkResult HidReceive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds);

  private:
    HidDevice& device_;
    std::atomic<bool> mayStillArrive_{false};  // of the last HidSend
};
