// Set values and channel parameters; every accepted one echoes what the station stored.
#include <algorithm>

#include "sim_command_handlers.h"
#include "sim_param_fields.h"

namespace {

constexpr int kDelayMax = 120;  // minutes
// Work time is in seconds; HandleSetWorkTime also takes 0, which lies outside these bounds.
constexpr int kWorkTimeMin = 10;
constexpr int kWorkTimeMax = 900;
constexpr int kAirMin = 25;
constexpr int kAirMax = 99;

bool AirInRange(int air) {
    return air >= kAirMin && air <= kAirMax;
}

// Pulls a value into the channel's own limits: with 200 to 400, a request for 450 becomes 400.
// std::clamp is undefined when the lower bound exceeds the upper one, so such a pair leaves the
// value unchanged.
int ClampToLimits(const SimChannel& ch, int value) {
    if (ch.lower <= ch.upper) {
        return std::clamp(value, ch.lower, ch.upper);
    }
    return value;
}

}  // namespace

SimOutcome HandleSetTemperature(SimContext& ctx, const SimCommand& cmd) {
    const SimParamFields f = ReadParamFields(cmd.params, {3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    // Two different rules apply: a value outside the model's range is refused, while one inside it
    // but beyond the channel's limits is adjusted and accepted. The sender learns of the
    // adjustment from the echo, which is built from the stored value.
    if (!ctx.InTempRange(f[0])) {
        return SimOutcome::Refuse(kErrRange);
    }
    SimChannel& ch = ctx.Channel(cmd);
    ch.setTemp = ClampToLimits(ch, f[0]);
    // Restarts the idle time from which PhaseOf derives standby and sleep, so a new set value
    // brings the channel back to working.
    ch.idleMs = 0;
    SimBytes d;
    PutDigits(d, ch.setTemp, 3);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetAirFlow(SimContext& ctx, const SimCommand& cmd) {
    const SimParamFields f = ReadParamFields(cmd.params, {3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    if (!AirInRange(f[0])) {
        return SimOutcome::Refuse(kErrRange);
    }
    // During a profile run CurrentAirFlow reports the air of the run, so this value shows again
    // once the run has ended.
    ctx.state.airFlow = f[0];
    SimBytes d;
    PutDigits(d, ctx.state.airFlow, 3);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetOffset(SimContext& ctx, const SimCommand& cmd) {
    if (cmd.params.size() != 3) {
        return SimOutcome::Refuse(kErrLength);
    }
    const std::optional<int> v = ParseSignedField(cmd.params);
    if (!v) {
        return SimOutcome::Refuse(kErrParam);
    }
    // The bound itself is allowed: in Celsius -50 is stored and -51 is refused.
    if (*v < -ctx.OffsetLimit() || *v > ctx.OffsetLimit()) {
        return SimOutcome::Refuse(kErrRange);
    }
    SimChannel& ch = ctx.Channel(cmd);
    ch.offset = *v;
    SimBytes d;
    PutSignedField(d, ch.offset);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetShutdown(SimContext& ctx, const SimCommand& cmd) {
    const SimParamFields f = ReadParamFields(cmd.params, {3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    if (f[0] > kDelayMax) {
        return SimOutcome::Refuse(kErrRange);
    }
    SimChannel& ch = ctx.Channel(cmd);
    // With 0 the channel does not go to sleep, because PhaseOf skips that check.
    ch.shutdownDelay = f[0];
    SimBytes d;
    PutDigits(d, ch.shutdownDelay, 3);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetStandby(SimContext& ctx, const SimCommand& cmd) {
    const SimParamFields f = ReadParamFields(cmd.params, {3, 3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    // The temperature must be in range even with a delay of 0, which turns standby off. Both
    // fields are checked before either is stored, so a refusal leaves the old pair intact.
    if (f[0] > kDelayMax || !ctx.InTempRange(f[1])) {
        return SimOutcome::Refuse(kErrRange);
    }
    SimChannel& ch = ctx.Channel(cmd);
    ch.standbyDelay = f[0];
    ch.standbyTemp = f[1];
    SimBytes d;
    PutDigits(d, ch.standbyDelay, 3);
    PutDigits(d, ch.standbyTemp, 3);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetWorkTime(SimContext& ctx, const SimCommand& cmd) {
    const SimParamFields f = ReadParamFields(cmd.params, {3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    // 0 means no time limit, so it passes although 1 to 9 are refused.
    if (f[0] != 0 && (f[0] < kWorkTimeMin || f[0] > kWorkTimeMax)) {
        return SimOutcome::Refuse(kErrRange);
    }
    ctx.state.workTime = f[0];
    // The new time counts from now, not from when the hot air was switched on.
    ctx.state.workElapsedMs = 0;
    SimBytes d;
    PutDigits(d, ctx.state.workTime, 3);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetShortcuts(SimContext& ctx, const SimCommand& cmd) {
    // Shortcut 3 first.
    const SimParamFields f = ReadParamFields(cmd.params, {3, 3, 3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!ctx.InTempRange(f[i])) {
            return SimOutcome::Refuse(kErrRange);
        }
    }
    SimChannel& ch = ctx.Channel(cmd);
    // Index 0 holds shortcut 1, hence the reversal: "400350300" is stored as {300, 350, 400}, and
    // the loop below walks backwards to echo the order received.
    ch.shortcutTemp = {f[2], f[1], f[0]};
    SimBytes d;
    for (int k = 2; k >= 0; --k) {
        PutDigits(d, ch.shortcutTemp[static_cast<size_t>(k)], 3);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetHotAirShortcuts(SimContext& ctx, const SimCommand& cmd) {
    // Air flows of shortcut 3, 2, 1, then their temperatures in the same order.
    const SimParamFields f = ReadParamFields(cmd.params, {2, 2, 2, 3, 3, 3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    for (size_t i = 0; i < 3; ++i) {
        // Index i pairs the air flow and the temperature of the same shortcut. One bad value
        // refuses all six, since nothing has been stored yet.
        if (!AirInRange(f[i]) || !ctx.InTempRange(f[i + 3])) {
            return SimOutcome::Refuse(kErrRange);
        }
    }
    SimChannel& ch = ctx.Channel(cmd);
    ch.shortcutAir = {f[2], f[1], f[0]};
    ch.shortcutTemp = {f[5], f[4], f[3]};
    SimBytes d;
    for (int k = 2; k >= 0; --k) {
        PutDigits(d, ch.shortcutAir[static_cast<size_t>(k)], 2);
    }
    for (int k = 2; k >= 0; --k) {
        PutDigits(d, ch.shortcutTemp[static_cast<size_t>(k)], 3);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleSetLimits(SimContext& ctx, const SimCommand& cmd) {
    // Upper limit first.
    const SimParamFields f = ReadParamFields(cmd.params, {3, 3});
    if (f.error != nullptr) {
        return SimOutcome::Refuse(f.error);
    }
    const int upper = f[0];
    const int lower = f[1];
    // Equal limits are allowed and pin the set temperature to one value.
    if (!ctx.InTempRange(upper) || !ctx.InTempRange(lower) || lower > upper) {
        return SimOutcome::Refuse(kErrRange);
    }
    SimChannel& ch = ctx.Channel(cmd);
    ch.upper = upper;
    ch.lower = lower;
    // Keeps the set temperature within the new limits: 480 drops to 450 when the upper limit
    // becomes 450. The reply carries only the limits, so this change shows up in the next status
    // read.
    ch.setTemp = ClampToLimits(ch, ch.setTemp);
    SimBytes d;
    PutDigits(d, ch.upper, 3);
    PutDigits(d, ch.lower, 3);
    return SimOutcome::Ok(std::move(d));
}
