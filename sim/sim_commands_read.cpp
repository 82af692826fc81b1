// Factory reset, read-backs and identity: commands without parameters.
#include <algorithm>
#include <cmath>

#include "sim_command_handlers.h"
#include "sim_dynamics.h"
#include "sim_settings.h"

namespace {

constexpr int kVersionWidth = 12;
constexpr int kSerialWidth = 14;

// Guard shared by the handlers below: a read takes no parameters, so surplus characters are
// refused with kErrLength before anything else happens.
bool HasParams(const SimCommand& cmd) {
    return !cmd.params.empty();
}

// Read-only access to a channel; the index is not checked and must be valid for the array.
const SimChannel& Ch(const SimContext& ctx, int index) {
    return ctx.state.channels[static_cast<size_t>(index)];
}

// Measured temperature as the display shows it; 0 for a channel the model lacks.
int ShownTemperature(const SimContext& ctx, int index) {
    if (!ctx.info.hasChannel[static_cast<size_t>(index)]) {
        return 0;
    }
    // Rounds to the nearest degree and then cuts off negatives: 249.6 shows as 250 and -3.2 as 0.
    return std::max(0, static_cast<int>(std::lround(Ch(ctx, index).measured)));
}

}  // namespace

SimOutcome HandleFactoryReset(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    ApplyFactorySettings(ctx.state, ctx.info);
    return SimOutcome::Ok();
}

// The reply has a fixed layout for all models: a zero byte, three run states, the air flow, three
// set temperatures and three measured ones, with channel 2 first in each group. Channels the model
// lacks keep their place, which lets a reader use the same positions everywhere.
SimOutcome HandleStatus(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    PutByte(d, 0);
    for (int c = 2; c >= 0; --c) {
        PutByte(d, RunStateOf(ctx.state, ctx.info, c));
    }
    // Models without profiles send 0 here, so the fields after it do not shift.
    PutByte(d, ctx.info.hasProfiles ? CurrentAirFlow(ctx.state) : 0);
    for (int c = 2; c >= 0; --c) {
        Put16(d, Ch(ctx, c).setTemp);
    }
    for (int c = 2; c >= 0; --c) {
        Put16(d, ShownTemperature(ctx, c));
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadLanguage(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    PutByte(d, ctx.state.language);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadOffsets(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    for (int c = 2; c >= 0; --c) {
        // Offsets reach at most 90 either way, which fits a signed byte; -5 goes out as 0xFB.
        PutByte(d, Ch(ctx, c).offset);  // two's complement
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadShutdown(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    for (int c = 2; c >= 0; --c) {
        // HandleSetShutdown accepts no more than 120, so one byte is enough.
        PutByte(d, Ch(ctx, c).shutdownDelay);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadStandby(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    for (int c = 2; c >= 0; --c) {
        PutByte(d, Ch(ctx, c).standbyDelay);
    }
    // Temperatures can exceed 255 and therefore take 16 bits. They follow as a group of their own
    // after all the delays, not paired with them.
    for (int c = 2; c >= 0; --c) {
        Put16(d, Ch(ctx, c).standbyTemp);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadHotAirShortcuts(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    const SimChannel& hot = Ch(ctx, kSimHotAir);
    SimBytes d;
    // Sends shortcut 3 first, air flows before temperatures, in the same order as
    // HandleSetHotAirShortcuts receives them.
    for (int k = 2; k >= 0; --k) {
        PutByte(d, hot.shortcutAir[static_cast<size_t>(k)]);
    }
    for (int k = 2; k >= 0; --k) {
        Put16(d, hot.shortcutTemp[static_cast<size_t>(k)]);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadShortcuts(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    // Covers channels 1 and 0 only, since the hot-air shortcuts have their own command. The six
    // values are shortcuts 3, 2, 1 of channel 1, then the same of channel 0.
    for (int c = 1; c >= 0; --c) {
        for (int k = 2; k >= 0; --k) {
            Put16(d, Ch(ctx, c).shortcutTemp[static_cast<size_t>(k)]);
        }
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadWorkTime(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    // This is the configured time in seconds, not what is left of it.
    Put16(d, ctx.state.workTime);
    return SimOutcome::Ok(std::move(d));
}

// Reports the active run, or the chosen profile when none is active. The elapsed time is not
// cleared when a run ends, so it keeps the last value until the next start. It counts in tenths
// with the remainder dropped: 12,340 ms is sent as 123.
SimOutcome HandleReadRunProgress(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    PutByte(d, ctx.state.runActive ? ctx.state.runProfile : ctx.state.chosenProfile);
    Put16(d, ShownTemperature(ctx, kSimHotAir));
    PutByte(d, CurrentAirFlow(ctx.state));
    // Elapsed time in tenths of a second.
    Put16(d, static_cast<int>(ctx.state.runElapsedMs / 100));
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadLimits(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    // Upper before lower within each channel, matching the order HandleSetLimits expects.
    for (int c = 2; c >= 0; --c) {
        Put16(d, Ch(ctx, c).upper);
        Put16(d, Ch(ctx, c).lower);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadVersion(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    PutText(d, ctx.state.versionText, kVersionWidth);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadSerial(SimContext& ctx, const SimCommand& cmd) {
    if (HasParams(cmd)) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimBytes d;
    PutText(d, ctx.state.serialText, kSerialWidth);
    return SimOutcome::Ok(std::move(d));
}
