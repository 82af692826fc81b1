/*
 * Moves the simulated station through time and derives its visible condition from the result.
 * AdvanceStation cuts a time span into steps; in each one the measured temperatures move toward a
 * target, then the idle, profile and work timers advance and may switch the hot air off. The
 * target depends on the switch, errors, the tool, an active profile run and the idle phase.
 * RunStateOf uses the same target and phase rules, so the reported state agrees with the heating.
 * All of it works on the state passed in, and temperatures are in the station's current unit.
 */
#include "sim_dynamics.h"

#include <algorithm>

#include "sim_settings.h"

namespace {

enum class Phase { Working, Standby, Sleep };

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kStepMs = 100;
constexpr int64_t kMaxSteps = 10'000;

// Converts temperature differences, not readings, so the 32-degree shift of Fahrenheit plays no
// part.
double UnitScale(int unit) {
    return unit == kSimFahrenheit ? 1.8 : 1.0;
}

// The shutdown delay starts where standby begins: with delays of 10 and 5 minutes, standby starts
// at 600,000 ms idle and sleep at 900,000 ms. Sleep is tested first because by then the standby
// condition holds as well.
Phase PhaseOf(const SimChannel& ch) {
    const int64_t standbyAt = ch.standbyDelay * kMinuteMs;
    const int64_t sleepAt = standbyAt + ch.shutdownDelay * kMinuteMs;
    if (ch.shutdownDelay > 0 && ch.idleMs >= sleepAt) {
        return Phase::Sleep;
    }
    if (ch.standbyDelay > 0 && ch.idleMs >= standbyAt) {
        return Phase::Standby;
    }
    return Phase::Working;
}

const SimProfilePoint* PointAt(const SimProfile& profile, int64_t elapsedMs) {
    int64_t endMs = 0;
    for (int i = 0; i < profile.count; ++i) {
        const SimProfilePoint& p = profile.points[static_cast<size_t>(i)];
        endMs += p.seconds * 1000;
        // The end of a point belongs to the next one. With points of 10 and 20 seconds, 9,999 ms
        // is in the first, 10,000 ms in the second, and 30,000 ms yields nullptr. A point of 0
        // seconds is skipped.
        if (elapsedMs < endMs) {
            return &p;
        }
    }
    return nullptr;
}

const SimProfile& ProfileNumbered(const SimStationState& state, int number) {
    // Keeps the index inside the array whatever number is stored; 0 selects the first profile.
    const int index = std::clamp(number, 1, kSimProfileCount) - 1;
    return state.profiles[static_cast<size_t>(index)];
}

double TargetOf(const SimStationState& state, const SimModelInfo& info, int channel) {
    const SimChannel& ch = state.channels[static_cast<size_t>(channel)];
    const double ambient = AmbientIn(state.unit);
    const bool hotAir = info.hasProfiles && channel == kSimHotAir;
    if (!ch.on || ch.errorState != 0 || (!hotAir && ch.tool == 0)) {
        return ambient;
    }
    if (hotAir && state.runActive) {
        const SimProfilePoint* p =
            PointAt(ProfileNumbered(state, state.runProfile), state.runElapsedMs);
        // The run heats to runLag below the temperature of the point; a point with temperature 0
        // lets the channel fall to ambient.
        return p != nullptr && p->temp != 0 ? p->temp - state.runLag : ambient;
    }
    switch (PhaseOf(ch)) {
        case Phase::Sleep:
            return ambient;
        case Phase::Standby:
            return ch.standbyTemp;
        case Phase::Working:
            break;
    }
    return ch.setTemp;
}

void HeatOrCool(SimStationState& state, const SimModelInfo& info, double seconds,
                const SimRates& rates) {
    const double scale = UnitScale(state.unit);
    for (int c = 0; c < kSimChannelCount; ++c) {
        if (!info.hasChannel[static_cast<size_t>(c)]) {
            continue;
        }
        SimChannel& ch = state.channels[static_cast<size_t>(c)];
        const double target = TargetOf(state, info, c);
        // The change is linear and stops at the target. At 20 degrees per second, a step of 0.1 s
        // from 399 toward 400 would reach 401, and min holds it at 400.
        if (ch.measured < target) {
            ch.measured = std::min(target, ch.measured + rates.heatPerSecond * scale * seconds);
        } else {
            ch.measured = std::max(target, ch.measured - rates.coolPerSecond * scale * seconds);
        }
    }
}

// Timers move after the heaters, so a step still heats toward what was due at its start.
void AdvanceTimers(SimStationState& state, const SimModelInfo& info, int64_t ms) {
    for (SimChannel& ch : state.channels) {
        if (ch.on) {
            ch.idleMs += ms;
        }
    }
    if (!info.hasProfiles) {
        return;
    }
    SimChannel& hot = state.channels[kSimHotAir];
    if (state.runActive) {
        const SimProfile& profile = ProfileNumbered(state, state.runProfile);
        state.runElapsedMs += ms;
        const int64_t totalMs = profile.TotalSeconds() * int64_t{1000};
        if (state.runElapsedMs >= totalMs) {
            // Holds the elapsed time at the profile's length even if the last step went past it,
            // so the progress read shows the exact total.
            state.runElapsedMs = totalMs;
            state.runActive = false;
            hot.on = false;
        } else if (const SimProfilePoint* p = PointAt(profile, state.runElapsedMs)) {
            state.runAir = p->air;
        }
    }
    // Work time applies to manual hot air only. Switching off or starting a run clears the count,
    // so the next manual use gets the full time.
    if (!hot.on || state.runActive || state.workTime == 0) {
        state.workElapsedMs = 0;
    } else {
        state.workElapsedMs += ms;
        if (state.workElapsedMs >= state.workTime * int64_t{1000}) {
            hot.on = false;
            state.workElapsedMs = 0;
        }
    }
}

}  // namespace

void AdvanceStation(SimStationState& state, const SimModelInfo& info,
                    std::chrono::milliseconds span, const SimRates& rates) {
    // Small steps keep timers and profile points exact; long idle spans take bigger ones.
    int64_t rest = span.count();
    // Spans up to 1,000,000 ms use 100 ms steps. Two hours, 7,200,000 ms, use 720 ms steps, which
    // keeps the count near 10,000. A zero or negative span does nothing.
    const int64_t step = std::max(kStepMs, rest / kMaxSteps);
    while (rest > 0) {
        const int64_t ms = std::min(step, rest);
        HeatOrCool(state, info, static_cast<double>(ms) / 1000.0, rates);
        AdvanceTimers(state, info, ms);
        rest -= ms;
    }
}

int RunStateOf(const SimStationState& state, const SimModelInfo& info, int channel) {
    if (!info.hasChannel[static_cast<size_t>(channel)]) {
        return kRunNormal;
    }
    const SimChannel& ch = state.channels[static_cast<size_t>(channel)];
    if (ch.errorState != 0) {
        return ch.errorState;
    }
    // Tolerance of 5 degrees Celsius or 9 Fahrenheit. A channel that is off counts as cooling
    // until it is within five bands of ambient, 25 or 45 degrees.
    const double band = 5.0 * UnitScale(state.unit);
    if (!ch.on) {
        return ch.measured > AmbientIn(state.unit) + 5.0 * band ? kRunCooling : kRunNormal;
    }
    const bool hotAir = info.hasProfiles && channel == kSimHotAir;
    if (!hotAir) {
        const Phase phase = PhaseOf(ch);
        if (phase == Phase::Sleep) {
            return kRunSleep;
        }
        if (phase == Phase::Standby) {
            return kRunStandby;
        }
    }
    const double target = TargetOf(state, info, channel);
    // For a target of 350 Celsius, 344 is heating, 345 to 355 is normal and 356 is cooling.
    if (ch.measured < target - band) {
        return kRunHeating;
    }
    if (ch.measured > target + band) {
        return kRunCooling;
    }
    return kRunNormal;
}

int CurrentAirFlow(const SimStationState& state) {
    return state.runActive ? state.runAir : state.airFlow;
}

// Returns whether a run is active afterwards. It does not switch the heater on;
// HandleSwitchChannel does that after the call.
bool StartProfileRun(SimStationState& state) {
    if (state.runActive) {
        return true;
    }
    const SimProfile& profile = ProfileNumbered(state, state.chosenProfile);
    if (!state.profileMode || profile.count == 0 || profile.TotalSeconds() == 0) {
        return false;
    }
    state.runActive = true;
    // A copy, so that choosing another profile later does not affect this run.
    state.runProfile = state.chosenProfile;
    state.runElapsedMs = 0;
    // Set here because AdvanceTimers first updates the air after a step, and the air flow may be
    // read before that.
    state.runAir = profile.points[0].air;
    return true;
}
