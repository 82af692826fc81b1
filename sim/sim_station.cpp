/*
 * Turns one command text into the bytes a simulated station puts on the wire. Serve first moves
 * the state up to the given time, then settles which fault applies, and then either refuses, skips
 * the command or runs it on the state and encodes the result. Each of these paths ends in
 * ApplyFault, so a fault can still reshape a reply that was made normally. The setters change the
 * same state directly, without a command.
 */
#include "sim_station.h"

#include "link_frame.h"
#include "sim_command.h"
#include "sim_reply.h"
#include "sim_settings.h"

namespace {

bool ValidChannel(int channel) {
    return channel >= 1 && channel <= kSimChannelCount;
}

// BuildReply writes through a raw pointer, so the buffer gets its full size first: a payload of 4
// bytes needs 10.
SimBytes Frame(const SimBytes& payload) {
    SimBytes reply(payload.size() + 6);
    BuildReply(kStatusAck, payload.data(), static_cast<int>(payload.size()), reply.data());
    return reply;
}

}  // namespace

SimStation::SimStation(const SimModelInfo& info, int address, SimRates rates)
    : info_(&info), address_(address), rates_(rates), state_(MakeNewStation(info, address)) {}

bool SimStation::SetTool(int channel, int code) {
    if (!ValidChannel(channel) || code < 0 || code > 15) {
        return false;
    }
    state_.channels[static_cast<size_t>(channel - 1)].tool = code;
    return true;
}

bool SimStation::SetErrorState(int channel, int code) {
    if (!ValidChannel(channel) || code < 0 || code > 255) {
        return false;
    }
    state_.channels[static_cast<size_t>(channel - 1)].errorState = code;
    return true;
}

void SimStation::SetUnit(int unit) {
    ConvertStateUnit(state_, unit == kSimFahrenheit ? kSimFahrenheit : kSimCelsius);
}

void SimStation::AdvanceTo(std::chrono::milliseconds now) {
    // A `now` at or before the last one changes nothing, so simulated time never runs backwards.
    if (lastUpdate_ && now > *lastUpdate_) {
        AdvanceStation(state_, *info_, now - *lastUpdate_, rates_);
    }
    if (!lastUpdate_ || now > *lastUpdate_) {
        lastUpdate_ = now;
    }
}

SimServed SimStation::Serve(std::string_view text, std::chrono::milliseconds now) {
    AdvanceTo(now);
    // A fault meant for another command leaves this one, and its count, alone.
    const SimFault fault = FaultAppliesTo(fault_, text) ? fault_ : SimFault{};
    // A count of 2 serves the fault twice: 2 becomes 1, then 1 becomes 0 and clears it. A count of
    // 0 at the start is never decremented, so that fault stays until it is replaced or cleared.
    // `fault` is a copy and still holds for this request.
    if (fault.kind != SimFaultKind::None && fault_.count > 0 && --fault_.count == 0) {
        fault_ = SimFault{};
    }
    SimServed served;
    served.fault = FaultName(fault.kind);
    if (fault.kind == SimFaultKind::Refuse) {
        served.verdict = 'N';
        served.wire = ApplyFault(fault, Frame(EncodeRefused(address_, text, fault.errorCode)));
        return served;
    }
    // The command never reaches the state here, and the verdict stays 0 because no payload was
    // made.
    if (FaultPreventsCommand(fault.kind)) {
        served.wire = ApplyFault(fault, {});
        return served;
    }
    SimContext ctx{state_, *info_};
    const SimOutcome outcome = DispatchCommand(ctx, text);
    const SimBytes payload = outcome.accepted ? EncodeAccepted(address_, text, state_, outcome.data)
                                              : EncodeRefused(address_, text, outcome.errorCode);
    served.verdict = outcome.accepted ? 'P' : 'N';
    served.wire = ApplyFault(fault, Frame(payload));
    return served;
}
