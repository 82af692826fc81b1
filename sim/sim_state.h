#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim_model.h"

inline constexpr int kSimProfileCount = 25;
inline constexpr int kSimProfilePoints = 9;
inline constexpr int kSimShortcutCount = 3;

// One heating channel. Temperatures are whole degrees in the station's current unit.
struct SimChannel {
    bool on = false;
    bool locked = false;
    int tool = 0;  // 0 "no tool" ... 15
    int setTemp = 0;
    double measured = 25.0;
    int offset = 0;
    int shutdownDelay = 0;  // minutes
    int standbyDelay = 0;   // minutes
    int standbyTemp = 0;
    std::array<int, kSimShortcutCount> shortcutTemp{};  // shortcut 1, 2, 3
    std::array<int, kSimShortcutCount> shortcutAir{};   // hot air only
    int lower = 0;
    int upper = 0;
    int errorState = 0;  // run-state code forced by a test; 0 = none
    int64_t idleMs = 0;  // time on without a command, for standby and sleep
};

struct SimProfilePoint {
    int seconds = 0;
    int temp = 0;
    int air = 0;
};

struct SimProfile {
    int count = 0;
    std::array<SimProfilePoint, kSimProfilePoints> points{};

    int TotalSeconds() const {
        int total = 0;
        for (int i = 0; i < count; ++i) {
            total += points[static_cast<size_t>(i)].seconds;
        }
        return total;
    }
};

// Everything a station remembers, as the station itself keeps it.
struct SimStationState {
    int unit = kSimCelsius;
    int language = 1;  // 0 Chinese, 1 English
    bool keypadToneOff = false;
    std::array<SimChannel, kSimChannelCount> channels{};
    bool suctionGunOn = false;
    bool penOn = false;
    // Hot-air model.
    int airFlow = 50;
    int workTime = 0;  // seconds, 0 = no timing work
    int64_t workElapsedMs = 0;
    bool profileMode = false;
    int chosenProfile = 1;
    std::array<SimProfile, kSimProfileCount> profiles{};
    bool runActive = false;
    int runProfile = 1;        // profile of the current or last run
    int64_t runElapsedMs = 0;  // since the run started
    int runAir = 0;
    int runLag = 0;  // degrees a running profile's hot air stays below each point (a test's fault)
    std::string versionText;
    std::string serialText;
};

// Index of the hot-air channel in SimStationState::channels.
inline constexpr int kSimHotAir = 2;
