// Switching outputs, system settings, locks and saving to flash.
#include "sim_command_handlers.h"
#include "sim_dynamics.h"
#include "sim_settings.h"

namespace {

// The one-character value of the system and lock families: '0' or '1'.
struct Flag {
    // When set, the flag was refused with this code and value has no meaning.
    const char* error = nullptr;
    bool value = false;
};

Flag ReadFlag(const SimCommand& cmd) {
    if (cmd.params.size() != 1) {
        return {kErrLength};
    }
    const char c = cmd.params[0];
    // The order of the checks decides the code: "10" fails on length, "x" as a parameter and "7"
    // on range.
    if (c < '0' || c > '9') {
        return {kErrParam};
    }
    if (c > '1') {
        return {kErrRange};
    }
    return {nullptr, c == '1'};
}

// Returns the parameters as received, which equals what was stored because ReadFlag has already
// limited them to '0' or '1'.
SimBytes Echo(const SimCommand& cmd) {
    SimBytes d;
    PutChars(d, cmd.params);
    return d;
}

}  // namespace

SimOutcome HandleSwitchChannel(SimContext& ctx, const SimCommand& cmd) {
    if (!cmd.params.empty()) {
        return SimOutcome::Refuse(kErrLength);
    }
    SimChannel& ch = ctx.Channel(cmd);
    // One handler serves both directions: family '2' switches on, and the table routes family '3'
    // here to switch off.
    const bool on = cmd.family == '2';
    const bool hotAir = ctx.info.hasProfiles && cmd.channel == kSimHotAir;
    if (on && !hotAir && ch.tool == 0) {
        return SimOutcome::Refuse(kErrCannot);  // nothing to heat
    }
    if (hotAir) {
        // With a run already active StartProfileRun changes nothing, so a repeated switch-on does
        // not restart the profile.
        if (on && ctx.state.profileMode) {
            StartProfileRun(ctx.state);
        } else if (!on) {
            // AdvanceTimers looks at runActive and not at the switch, so without this the run
            // would go on counting with the heater off.
            ctx.state.runActive = false;
        }
    }
    // Only the change from off to on restarts the idle time; repeating the command does not wake a
    // channel in standby or sleep.
    if (on && !ch.on) {
        ch.idleMs = 0;
    }
    ch.on = on;
    return SimOutcome::Ok();
}

SimOutcome HandleSwitchSuctionGun(SimContext& ctx, const SimCommand& cmd) {
    if (!cmd.params.empty()) {
        return SimOutcome::Refuse(kErrLength);
    }
    ctx.state.suctionGunOn = cmd.family == '2';
    return SimOutcome::Ok();
}

SimOutcome HandleSwitchPen(SimContext& ctx, const SimCommand& cmd) {
    if (!cmd.params.empty()) {
        return SimOutcome::Refuse(kErrLength);
    }
    ctx.state.penOn = cmd.family == '2';
    return SimOutcome::Ok();
}

SimOutcome HandleSystemSetting(SimContext& ctx, const SimCommand& cmd) {
    const Flag flag = ReadFlag(cmd);
    if (flag.error != nullptr) {
        return SimOutcome::Refuse(flag.error);
    }
    SimStationState& s = ctx.state;
    switch (cmd.sub) {
        case '1':
            ConvertStateUnit(s, flag.value ? kSimFahrenheit : kSimCelsius);
            break;
        case '2':
            s.keypadToneOff = flag.value;  // "C421" switches the tone off
            break;
        case '3':
            s.language = flag.value ? 1 : 0;
            break;
        case '4':
            // Clearing the mode leaves an active run going, because TargetOf follows runActive.
            s.profileMode = flag.value;
            break;
        default:
            return SimOutcome::Refuse(kErrUndefined);
    }
    return SimOutcome::Ok(Echo(cmd));
}

SimOutcome HandleLock(SimContext& ctx, const SimCommand& cmd) {
    const Flag flag = ReadFlag(cmd);
    if (flag.error != nullptr) {
        return SimOutcome::Refuse(flag.error);
    }
    ctx.Channel(cmd).locked = flag.value;
    return SimOutcome::Ok(Echo(cmd));
}

SimOutcome HandleSaveFlash(SimContext&, const SimCommand& cmd) {
    if (!cmd.params.empty()) {
        return SimOutcome::Refuse(kErrLength);
    }
    return SimOutcome::Ok();
}
