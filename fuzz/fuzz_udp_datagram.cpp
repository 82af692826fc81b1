// Feeds arbitrary datagrams to the network link's reply assembly, as a socket would deliver them
// to an exchange waiting for the station at 127.0.0.1.
//
// Input layout: byte 0 & 0x10 seals the reply (see below); then records, one per datagram:
// a flags byte (bit 0: from another sender; bit 1: the receive fails with -2 here, and the record
// ends), a length byte and that many bytes (fewer when the input ends). When the input runs out
// the wait times out with -1, as the transport does.
// Sealing sets the CRC bytes of the station's bytes, taken in order, to the right value after the
// payload their length field announces, so that accepted replies are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "link_frame.h"
#include "reply_checks.h"
#include "udp_reply_assembly.h"

namespace {

constexpr Ipv4 kStation{127, 0, 0, 1};
constexpr Ipv4 kOther{127, 0, 0, 2};

struct Datagram {
    bool foreign = false;
    bool fails = false;
    std::vector<uint8_t> bytes;
};

std::vector<Datagram> Parse(const uint8_t* data, size_t size) {
    std::vector<Datagram> datagrams;
    size_t at = 0;
    while (at < size) {
        Datagram d;
        const uint8_t flags = data[at++];
        d.foreign = (flags & 0x01) != 0;
        d.fails = (flags & 0x02) != 0;
        if (!d.fails && at < size) {
            const size_t claimed = data[at++];
            const size_t n = std::min(claimed, size - at);
            d.bytes.assign(data + at, data + at + n);
            at += n;
        }
        datagrams.push_back(std::move(d));
    }
    return datagrams;
}

// The station's bytes as one stream, sealed, and written back into their datagrams.
void Seal(std::vector<Datagram>& datagrams) {
    std::vector<uint8_t*> stream;
    for (Datagram& d : datagrams) {
        if (!d.foreign && !d.fails) {
            for (uint8_t& b : d.bytes) {
                stream.push_back(&b);
            }
        }
    }
    if (stream.size() < 4) {
        return;
    }
    const size_t n = *stream[2] * 256u + *stream[3];
    if (n > LINK_PAYLOAD_MAX || stream.size() < n + 6) {
        return;
    }
    std::vector<uint8_t> covered;
    for (size_t i = 1; i < n + 4; ++i) {
        covered.push_back(*stream[i]);
    }
    const uint16_t crc = ComputeCrc16(covered.data(), covered.size());
    *stream[4 + n] = static_cast<uint8_t>(crc & 0xFF);
    *stream[5 + n] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<Datagram> datagrams = Parse(data + 1, size - 1);
    if ((data[0] & 0x10) != 0) {
        Seal(datagrams);
    }

    size_t next = 0;
    std::vector<uint8_t> delivered;  // the station's bytes the assembly was given
    const DatagramRead read = [&](uint8_t* at, int room, Ipv4* from) -> LinkResult {
        Check(at != nullptr && room > 0 && room <= kUdpReceiveBufferSize && from != nullptr);
        if (next >= datagrams.size()) {
            return link_result::kTimeout;
        }
        const Datagram& d = datagrams[next++];
        if (d.fails) {
            return link_result::kTransportFail2;
        }
        const size_t n = std::min(d.bytes.size(), static_cast<size_t>(room));
        if (n > 0) {
            std::memcpy(at, d.bytes.data(), n);
        }
        *from = d.foreign ? kOther : kStation;
        if (!d.foreign) {
            delivered.insert(delivered.end(), d.bytes.begin(), d.bytes.begin() + n);
        }
        return static_cast<LinkResult>(n);
    };

    // Exactly the room the interface promises, so that any overrun is caught.
    auto payload = std::make_unique<uint8_t[]>(LINK_PAYLOAD_MAX);
    int length = -1;
    const LinkResult r = AssembleUdpReply(read, kStation, payload.get(), &length);

    Check(delivered.size() <= static_cast<size_t>(kUdpReceiveBufferSize));
    // An accepted reply is made of the station's bytes only.
    CheckAssembly(r, delivered.data(), delivered.size(), payload.get(), length);
    return 0;
}
