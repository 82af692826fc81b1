#pragma once

#include <chrono>
#include <functional>

#include "request_frame_reader.h"
#include "sim_bus.h"
#include "transport.h"

// A transport that hands each framed request to a simulator bus in the same process and
// delivers the reply through AssembleReply, piece by piece as the station sends it. Waits
// (a silent station, a pause longer than the time-out) go through the sleeper, so tests can
// pass one that does not sleep.
class InProcessTransport : public ITransport {
  public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // The default sleeper really sleeps.
    explicit InProcessTransport(SimBus& bus, Sleeper sleeper = {});

    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override;
    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;

  private:
    LinkResult ReadStep(uint8_t* at, int room, std::chrono::milliseconds timeout);

    SimBus& bus_;
    Sleeper sleep_;
    RequestFrameReader reader_;
    ReplyWire pending_;
    size_t piece_ = 0;
    size_t offset_ = 0;
};
