/*
 * Creates station states, resets them to defaults and moves them between Celsius and Fahrenheit.
 * All defaults are written as Celsius numbers, so a reset converts the state to Celsius before it
 * writes them. A new station gets its readings and tools first, because the reset that follows
 * leaves those alone, and its profile and texts last. Converting rounds stored settings to whole
 * degrees, while measured temperatures keep their fractions.
 */
#include "sim_settings.h"

#include <cmath>
#include <cstdio>

namespace {

int ConvertTemp(int value, int toUnit) {
    return toUnit == kSimFahrenheit ? ToFahrenheit(value) : ToCelsius(value);
}

// A temperature difference scales without the 32-degree shift.
int ConvertDelta(int value, int toUnit) {
    // An offset of 10 degrees Celsius becomes 18 in Fahrenheit, not 50.
    const double scaled = toUnit == kSimFahrenheit ? value * 1.8 : value / 1.8;
    return static_cast<int>(std::lround(scaled));
}

double ConvertMeasured(double value, int toUnit) {
    return toUnit == kSimFahrenheit ? value * 1.8 + 32.0 : (value - 32.0) / 1.8;
}

// 0 is no temperature of any range: it marks an unused value (a channel the model lacks, a
// profile point that switches the heater off) and stays 0 in either unit.
int ConvertSetting(int value, int toUnit) {
    // Without the zero test an unused value would turn into 32 on the way to Fahrenheit.
    return value == 0 ? 0 : ConvertTemp(value, toUnit);
}

// Expects the state to be in Celsius already. The channel's tool, measured temperature and forced
// error state are not touched.
void SetChannelDefaults(SimChannel& ch, const SimModelInfo& info) {
    const bool soldering310 = info.number == 3310;
    ch.on = false;
    ch.locked = false;
    ch.offset = 0;
    ch.lower = info.tempMin[kSimCelsius];
    ch.upper = info.tempMax[kSimCelsius];
    ch.idleMs = 0;
    if (info.hasProfiles) {
        ch.setTemp = 300;
        ch.shortcutTemp = {200, 300, 400};
        ch.shortcutAir = {80, 50, 50};
        ch.shutdownDelay = 0;
        ch.standbyDelay = 0;
        ch.standbyTemp = 0;
        return;
    }
    ch.setTemp = 350;
    ch.shortcutTemp =
        soldering310 ? std::array<int, 3>{300, 350, 400} : std::array<int, 3>{200, 300, 350};
    ch.shortcutAir = {};
    ch.shutdownDelay = 30;
    ch.standbyDelay = 10;
    ch.standbyTemp = soldering310 ? 300 : 200;
}

}  // namespace

int ToFahrenheit(int celsius) {
    return static_cast<int>(std::lround(celsius * 1.8 + 32.0));
}

int ToCelsius(int fahrenheit) {
    // Rounding can lose a degree: 353 becomes 178, and ToFahrenheit turns 178 into 352. A whole
    // Celsius value survives the trip to Fahrenheit and back.
    return static_cast<int>(std::lround((fahrenheit - 32) / 1.8));
}

double AmbientIn(int unit) {
    return unit == kSimFahrenheit ? kAmbientCelsius * 1.8 + 32.0 : kAmbientCelsius;
}

void ApplyFactorySettings(SimStationState& state, const SimModelInfo& info) {
    // Must convert rather than just assign the unit: measured temperatures and profiles survive
    // the reset, and a profile point of 392 Fahrenheit has to become 200.
    ConvertStateUnit(state, kSimCelsius);
    state.language = 1;
    state.keypadToneOff = false;
    state.suctionGunOn = false;
    state.penOn = false;
    state.airFlow = 50;
    state.workTime = 0;
    state.workElapsedMs = 0;
    state.profileMode = false;
    state.runActive = false;
    for (int c = 0; c < kSimChannelCount; ++c) {
        SimChannel& ch = state.channels[static_cast<size_t>(c)];
        if (info.hasChannel[static_cast<size_t>(c)]) {
            SetChannelDefaults(ch, info);
        } else {
            // A channel the model lacks is cleared completely, limits and error state included, so
            // the two values that outlive a reset are carried across.
            const int tool = ch.tool;
            const double measured = ch.measured;
            ch = SimChannel{};
            ch.tool = tool;
            ch.measured = measured;
        }
    }
}

SimStationState MakeNewStation(const SimModelInfo& info, int address) {
    SimStationState state;
    for (int c = 0; c < kSimChannelCount; ++c) {
        state.channels[static_cast<size_t>(c)].measured = kAmbientCelsius;
    }
    // Tool byte: channel 1 in the low nibble, channel 2 in the high one. The hot-air model
    // reports its pen there.
    state.channels[0].tool = info.hasChannel[0] || info.hasPen ? 1 : 0;
    state.channels[1].tool = info.hasChannel[1] ? 1 : 0;
    ApplyFactorySettings(state, info);
    if (info.hasProfiles) {
        SimProfile& demo = state.profiles[0];
        // Only the first count points are part of the profile; these three last 60 + 90 + 60 = 210
        // seconds.
        demo.count = 3;
        demo.points[0] = {60, 150, 50};
        demo.points[1] = {90, 200, 60};
        demo.points[2] = {60, 250, 70};
    }
    char serial[16];
    // Model 3310 at address 1 gives "ZR331000000001": 14 characters and the terminator, which fit
    // the buffer.
    std::snprintf(serial, sizeof serial, "ZR%04d%08d", info.number, address);
    state.serialText = serial;
    state.versionText = info.versionText;
    return state;
}

void ConvertStateUnit(SimStationState& state, int unit) {
    // The stored numbers don't tell their own unit, so converting them twice would shift them
    // again.
    if (state.unit == unit) {
        return;
    }
    state.unit = unit;
    for (SimChannel& ch : state.channels) {
        ch.measured = ConvertMeasured(ch.measured, unit);
        ch.setTemp = ConvertSetting(ch.setTemp, unit);
        ch.standbyTemp = ConvertSetting(ch.standbyTemp, unit);
        ch.lower = ConvertSetting(ch.lower, unit);
        ch.upper = ConvertSetting(ch.upper, unit);
        ch.offset = ConvertDelta(ch.offset, unit);
        for (int& t : ch.shortcutTemp) {
            t = ConvertSetting(t, unit);
        }
    }
    // Covers every point of every profile, also those beyond count; unused zeros stay zero.
    for (SimProfile& profile : state.profiles) {
        for (SimProfilePoint& p : profile.points) {
            p.temp = ConvertSetting(p.temp, unit);
        }
    }
}
