/*
 * Joins the framing functions to the device: a payload becomes one frame written as reports, and a
 * reply is assembled from reports fetched through a callback.
 */
#include "hid_transport.h"

#include "link_frame.h"

LinkResult HidTransport::HidSend(const uint8_t* payload, int n, int timeoutSeconds) {
    uint8_t frame[1024];
    const LinkResult length = BuildFrame(payload, n, frame);
    // A negative length is BuildFrame's error, returned before anything is written.
    if (length < 0) {
        return length;
    }
    return device_.WriteReports(frame, length, timeoutSeconds);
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
