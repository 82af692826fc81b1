#pragma once

#include <cstdint>

#include "link_result.h"
#include "reply_match.h"

// The selected interface, as the console's interface selector orders it.
enum class TransportKind : int {
    Rs232 = 0,
    Usb = 1,
    Ethernet = 2,
    EthernetUdp = 3,
};
inline constexpr int kTransportKindCount = 4;

// One interface's send and receive steps, as the link worker calls them.
// Both run on the link worker thread.
class ITransport {
  public:
    virtual ~ITransport() = default;
    // Frames the payload and sends it (or stages it, for UDP). Returns a byte count or a code.
    virtual LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) = 0;
    // Assembles and checks the reply. Stores the payload length only on success.
    virtual LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) = 0;
    // Receive of the reply that answers `key`: every intact frame that answers another request
    // (one that came too late for its own) goes to onStale and is dropped, and the wait goes on
    // within the same time-out. The default is Receive as it is, for stand-ins that have no
    // stale frames to tell apart; every transport to a station overrides it.
    virtual LinkResult ReceiveAnswer(const ReplyKey& /*key*/, const StaleReplySink& /*onStale*/,
                                     uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
        return Receive(payloadOut, lengthOut, timeoutSeconds);
    }
    // True when the last Send ended with its request still on its way to the station (a USB
    // report the kernel still holds): the exchange failed, but the station may yet act on it.
    virtual bool RequestMayStillArrive() const { return false; }
};
