#include "hid_transport.h"

#include <algorithm>
#include <chrono>

#include "link_frame.h"

LinkResult HidTransport::HidSend(const uint8_t* payload, int n, int timeoutSeconds) {
    mayStillArrive_ = false;
    uint8_t frame[1024];
    const LinkResult length = BuildFrame(payload, n, frame);
    if (length < 0) {
        return length;
    }
    device_.DiscardWaitingReports();
    const LinkResult written = device_.WriteReports(frame, length, timeoutSeconds);
    mayStillArrive_ = device_.WriteLeftInKernel();
    return written;
}

LinkResult HidTransport::HidReceive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    return AssembleReply(
        [this, timeoutSeconds](uint8_t* at, int room) -> LinkResult {
            // The assembly buffer always has room for a whole report: a reply needs four.
            if (room < kHidReportData) {
                return link_result::kLengthError;
            }
            // Each report gets the full time-out anew.
            return device_.ReadReport(at, timeoutSeconds);
        },
        payloadOut, lengthOut);
}

LinkResult HidTransport::ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                       uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + device_.SecondLength() * std::max(timeoutSeconds, 0);
    bool staleSeen = false;
    // Each report waits the time-out as in HidReceive; once a stale reply came (its padding
    // goes with it), only what is left of it.
    const auto step = [&](uint8_t* at, int room) -> LinkResult {
        if (room < kHidReportData) {
            return link_result::kLengthError;
        }
        if (!staleSeen) {
            return device_.ReadReport(at, timeoutSeconds);
        }
        return device_.ReadReportWithin(
            at, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    const auto stale = [&](const uint8_t* payload, int length) {
        staleSeen = true;
        if (onStale) {
            onStale(payload, length);
        }
    };
    return AssembleAnswer(step, key, stale, false, payloadOut, lengthOut);
}
