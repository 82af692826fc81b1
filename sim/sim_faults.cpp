#include "sim_faults.h"

#include <algorithm>

#include "link_result.h"

namespace {

constexpr uint8_t kTrailingFill = 0xEE;
// Line noise: neither a status byte nor the frame's start.
constexpr uint8_t kGarbageFill = 0x3C;

ReplyWire Whole(SimBytes bytes) {
    ReplyWire wire;
    wire.push_back({std::move(bytes), std::chrono::milliseconds{0}});
    return wire;
}

// With pieceSize 3 an 8-byte reply goes out as 3, 3 and 2 bytes; the first piece has no pause, the
// others wait pauseMs each.
ReplyWire Split(const SimFault& fault, const SimBytes& reply) {
    // A step of at least 1 keeps the loop below moving forward.
    const size_t size = static_cast<size_t>(std::max(1, fault.pieceSize));
    ReplyWire wire;
    for (size_t at = 0; at < reply.size(); at += size) {
        const size_t end = std::min(reply.size(), at + size);
        const auto pause = std::chrono::milliseconds(at == 0 ? 0 : fault.pauseMs);
        wire.push_back({SimBytes(reply.begin() + static_cast<long>(at),
                                 reply.begin() + static_cast<long>(end)),
                        pause});
    }
    return wire;
}

}  // namespace

const char* FaultName(SimFaultKind kind) {
    switch (kind) {
        case SimFaultKind::None:
            return "none";
        case SimFaultKind::NoReply:
            return "no-reply";
        case SimFaultKind::CorruptCrc:
            return "crc";
        case SimFaultKind::Nak:
            return "nak";
        case SimFaultKind::Busy:
            return "busy";
        case SimFaultKind::BadStatus:
            return "status";
        case SimFaultKind::Pieces:
            return "pieces";
        case SimFaultKind::Trailing:
            return "trailing";
        case SimFaultKind::Garbage:
            return "garbage";
        case SimFaultKind::OverLongLength:
            return "length";
        case SimFaultKind::Refuse:
            return "refuse";
        case SimFaultKind::Late:
            return "late";
    }
    return "none";
}

bool FaultAppliesTo(const SimFault& fault, std::string_view text) {
    return fault.command.empty() || text.substr(0, fault.command.size()) == fault.command;
}

bool FaultPreventsCommand(SimFaultKind kind) {
    return kind == SimFaultKind::NoReply || kind == SimFaultKind::Nak ||
           kind == SimFaultKind::Busy || kind == SimFaultKind::Refuse;
}

ReplyWire ApplyFault(const SimFault& fault, SimBytes reply) {
    switch (fault.kind) {
        case SimFaultKind::NoReply:
            return {};
        case SimFaultKind::Nak:
            return Whole({kStatusNak});
        case SimFaultKind::Busy:
            return Whole({kStatusBusy});
        case SimFaultKind::CorruptCrc:
            reply.back() ^= 0xFF;
            return Whole(std::move(reply));
        case SimFaultKind::BadStatus:
            reply[0] = fault.statusByte;
            return Whole(std::move(reply));
        case SimFaultKind::OverLongLength:
            reply[2] = static_cast<uint8_t>((fault.lengthValue >> 8) & 0xFF);
            reply[3] = static_cast<uint8_t>(fault.lengthValue & 0xFF);
            return Whole(std::move(reply));
        case SimFaultKind::Trailing:
            reply.insert(reply.end(), static_cast<size_t>(std::max(0, fault.trailingBytes)),
                         kTrailingFill);
            return Whole(std::move(reply));
        case SimFaultKind::Garbage:
            reply.insert(reply.begin(), static_cast<size_t>(std::max(0, fault.garbageBytes)),
                         kGarbageFill);
            return Whole(std::move(reply));
        case SimFaultKind::Pieces:
            return Split(fault, reply);
        case SimFaultKind::Late: {
            ReplyWire wire = Whole(std::move(reply));
            wire.front().pauseBefore = std::chrono::milliseconds(std::max(0, fault.delayMs));
            return wire;
        }
        case SimFaultKind::None:
        case SimFaultKind::Refuse:
            break;
    }
    return Whole(std::move(reply));
}
