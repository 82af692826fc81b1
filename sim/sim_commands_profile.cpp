// Stored profiles of the hot-air model: choose, read and write.
#include "sim_command_handlers.h"
#include "sim_param_fields.h"

namespace {

constexpr int kPointWidth = 8;  // seconds (3), temperature (3), air flow (2)
// Two digits of profile number, one digit of point count, then all points at full width, used or
// not. With nine points that makes 2 + 1 + 72 = 75 characters.
constexpr int kWriteLength = 2 + 1 + kSimProfilePoints * kPointWidth;
constexpr int kProfileTimeMax = 900;  // seconds, per point and in total
constexpr int kAirMin = 25;
constexpr int kAirMax = 99;

struct ProfileNumber {
    const char* error = nullptr;
    int number = 0;
};

ProfileNumber ReadProfileNumber(std::string_view params) {
    const SimParamFields f = ReadParamFields(params, {2});
    if (f.error != nullptr) {
        return {f.error};
    }
    if (f[0] < 1 || f[0] > kSimProfileCount) {
        return {kErrRange};
    }
    return {nullptr, f[0]};
}

// Profile numbers start at 1 and the array at 0. There is no check here, so callers pass a number
// already tested against kSimProfileCount.
SimProfile& ProfileAt(SimContext& ctx, int number) {
    return ctx.state.profiles[static_cast<size_t>(number - 1)];
}

// Reads and checks the nine points of a write; nullptr when they are good.
const char* ReadPoints(const SimContext& ctx, std::string_view text, SimProfile& out) {
    int total = 0;
    for (int i = 0; i < kSimProfilePoints; ++i) {
        // Relies on the caller having checked the total length, because substr throws when the
        // start lies past the end of the text.
        const auto field = text.substr(static_cast<size_t>(i * kPointWidth), kPointWidth);
        const SimParamFields f = ReadParamFields(field, {3, 3, 2});
        if (f.error != nullptr) {
            return f.error;
        }
        // The digits of an unused point have been parsed by now, so malformed ones refuse the
        // write, but their ranges are not tested.
        if (i >= out.count) {
            continue;  // unused points are stored as zero
        }
        // Temperature 0 marks a point without heating; TargetOf then aims at ambient.
        const bool tempOk = f[1] == 0 || ctx.InTempRange(f[1]);
        const bool airOk = f[2] >= kAirMin && f[2] <= kAirMax;
        if (f[0] > kProfileTimeMax || !tempOk || !airOk) {
            return kErrRange;
        }
        total += f[0];
        out.points[static_cast<size_t>(i)] = {f[0], f[1], f[2]};
    }
    // Points can pass singly and still fail together: two of 500 seconds add up to 1000 and are
    // refused.
    return total > kProfileTimeMax ? kErrRange : nullptr;
}

}  // namespace

SimOutcome HandleChooseProfile(SimContext& ctx, const SimCommand& cmd) {
    const ProfileNumber p = ReadProfileNumber(cmd.params);
    if (p.error != nullptr) {
        return SimOutcome::Refuse(p.error);
    }
    // An active run goes on with its own runProfile; the choice counts from the next start.
    ctx.state.chosenProfile = p.number;
    SimBytes d;
    PutDigits(d, p.number, 2);
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleReadProfile(SimContext& ctx, const SimCommand& cmd) {
    const ProfileNumber p = ReadProfileNumber(cmd.params);
    if (p.error != nullptr) {
        return SimOutcome::Refuse(p.error);
    }
    const SimProfile& profile = ProfileAt(ctx, p.number);
    SimBytes d;
    PutDigits(d, p.number, 2);
    PutByte(d, profile.count);
    Put16(d, profile.TotalSeconds());
    // Only the used points are sent, so the reply length follows the count, whereas a write echoes
    // all of them.
    for (int i = 0; i < profile.count; ++i) {
        const SimProfilePoint& point = profile.points[static_cast<size_t>(i)];
        Put16(d, point.seconds);
        Put16(d, point.temp);
        PutByte(d, point.air);
    }
    return SimOutcome::Ok(std::move(d));
}

SimOutcome HandleWriteProfile(SimContext& ctx, const SimCommand& cmd) {
    if (cmd.params.size() != static_cast<size_t>(kWriteLength)) {
        return SimOutcome::Refuse(kErrLength);
    }
    const SimParamFields head = ReadParamFields(cmd.params.substr(0, 3), {2, 1});
    if (head.error != nullptr) {
        return SimOutcome::Refuse(head.error);
    }
    if (head[0] < 1 || head[0] > kSimProfileCount) {
        return SimOutcome::Refuse(kErrRange);
    }
    // Filled apart from the state, so that a refusal halfway through the points leaves the stored
    // profile untouched.
    SimProfile written;
    written.count = head[1];
    if (const char* error = ReadPoints(ctx, cmd.params.substr(3), written)) {
        return SimOutcome::Refuse(error);
    }
    SimStationState& s = ctx.state;
    // A run looks up its points in the stored profile at each step. Left active, it would continue
    // with the new points at the old elapsed time.
    if (s.runActive && s.runProfile == head[0]) {
        s.runActive = false;  // the running profile is gone
        s.channels[kSimHotAir].on = false;
    }
    ProfileAt(ctx, head[0]) = written;
    SimBytes d;
    PutDigits(d, head[0], 2);
    PutDigits(d, written.count, 1);
    for (const SimProfilePoint& point : written.points) {
        PutDigits(d, point.seconds, 3);
        PutDigits(d, point.temp, 3);
        PutDigits(d, point.air, 2);
    }
    return SimOutcome::Ok(std::move(d));
}
