#include "udp_reply_assembly.h"

#include <algorithm>

#include "link_frame.h"

namespace {

// Takes the next non-empty datagram from the station into the exchange's 256 bytes.
LinkResult StationRead(const DatagramRead& nextDatagram, const Ipv4& station, int& received,
                       uint8_t* at, int room) {
    // An exchange receives into 256 bytes, whatever room the assembly offers.
    room = std::min(room, kUdpReceiveBufferSize - received);
    if (room <= 0) {
        return link_result::kLengthError;
    }
    for (;;) {
        Ipv4 from{};
        const LinkResult k = nextDatagram(at, room, &from);
        if (k < 0) {
            return k;
        }
        // Empty datagrams and those of anyone but the station are passed over.
        if (k > 0 && from == station) {
            const LinkResult taken = std::min(k, room);
            received += taken;
            return taken;
        }
    }
}

}  // namespace

LinkResult AssembleUdpReply(const DatagramRead& nextDatagram, const Ipv4& station,
                            uint8_t* payloadOut, int* lengthOut) {
    int received = 0;
    return AssembleReply(
        [&](uint8_t* at, int room) {
            return StationRead(nextDatagram, station, received, at, room);
        },
        payloadOut, lengthOut);
}

LinkResult AssembleUdpAnswer(const DatagramRead& nextDatagram, const Ipv4& station,
                             const ReplyKey& key, const StaleReplySink& onStale,
                             uint8_t* payloadOut, int* lengthOut) {
    int received = 0;
    return AssembleAnswer(
        [&](uint8_t* at, int room) {
            return StationRead(nextDatagram, station, received, at, room);
        },
        key,
        [&](const uint8_t* payload, int length) {
            received = 0;  // the rest of the stale datagram went with it
            if (onStale) {
                onStale(payload, length);
            }
        },
        false, payloadOut, lengthOut);
}
