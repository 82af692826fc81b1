#pragma once

#include <array>
#include <cstdint>

// Which models a command exists on, as a bit set.
enum SimModelMask : uint8_t {
    kMask3310 = 1,
    kMask3420 = 2,
    kMask3480 = 4,
    kMask7640 = 8,
    kMaskSoldering = kMask3310 | kMask3420 | kMask3480,
    kMaskAll = kMaskSoldering | kMask7640,
};

inline constexpr int kSimChannelCount = 3;  // channel 1, 2, 3 (3 = hot air)
inline constexpr int kSimCelsius = 0;
inline constexpr int kSimFahrenheit = 1;

// What sets one station model apart; the generic code reads only this.
struct SimModelInfo {
    int number = 0;
    SimModelMask mask = kMask3310;
    // Inclusive temperature range per unit (index kSimCelsius / kSimFahrenheit).
    std::array<int, 2> tempMin{};
    std::array<int, 2> tempMax{};
    std::array<bool, kSimChannelCount> hasChannel{};
    bool hasSuctionGun = false;
    bool hasPen = false;
    bool hasProfiles = false;  // hot air: air flow, timing work, profiles
    const char* versionText = "";
};

// nullptr for a number that is not one of 3310, 3420, 3480, 7640.
const SimModelInfo* FindSimModel(int number);
