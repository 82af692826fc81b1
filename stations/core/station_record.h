#pragma once

#include <array>

// The decoded station values a container holds; 0 at construction. Per-channel arrays are
// indexed 0..2 for channels 1..3 (channel 3 is the hot air of model 7640).
struct StationRecord {
    // Status flags of every positive reply.
    int penOn = 0;         // 7640
    int suctionGunOn = 0;  // 3310
    int unit = 0;          // 0 Celsius, 1 Fahrenheit
    std::array<int, 3> channelOn{};
    std::array<int, 3> channelLocked{};
    int keypadToneOff = 0;
    std::array<int, 2> toolType{};  // channels 1 and 2

    int language = 0;  // 0 "CN", 1 "EN"
    std::array<int, 3> runState{};
    int airFlow = 0;  // 7640
    std::array<int, 3> temperature{};

    // 3310/3420/3480: [channel 1..2][shortcut 1..3]
    std::array<std::array<int, 3>, 2> shortcutTemp{};
    // 7640: the hot-air shortcuts 1..3
    std::array<int, 3> hotShortcutAir{};
    std::array<int, 3> hotShortcutTemp{};

    std::array<int, 3> tempOffset{};
    std::array<int, 3> tempLower{};
    std::array<int, 3> tempUpper{};
    std::array<int, 3> standbyTemp{};
    std::array<int, 3> standbyDelay{};
    std::array<int, 3> shutdownDelay{};
    int workTime = 0;  // 7640 "TimingWork"

    // 7640 profiles and runs.
    int profileNumber = 0;
    int profileChanged = 1;
    int profilePointCount = 0;
    int profileTotalTime = 0;
    std::array<int, 9> profileTime{};
    std::array<int, 9> profileTemp{};
    std::array<int, 9> profileAir{};
    int runTemperature = 0;
    int runAir = 0;
    int runTime = 0;        // whole seconds, as the page's trace keeps them
    int runTimeTenths = 0;  // the last run status's time as it came, in tenths of a second
    int runSampleCount = 0;
    std::array<int, 900> runTimes{};
    std::array<int, 900> runTemps{};
};
