#include "udp_reply_assembly.h"

#include <algorithm>

#include "link_frame.h"

LinkResult AssembleUdpReply(const DatagramRead& nextDatagram, const Ipv4& station,
                            uint8_t* payloadOut, int* lengthOut) {
    int received = 0;
    return AssembleReply(
        [&](uint8_t* at, int room) -> LinkResult {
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
        },
        payloadOut, lengthOut);
}
