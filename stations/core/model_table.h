#pragma once

#include <array>
#include <optional>

#include <QString>

#include "station_model.h"

// Inclusive range of whole numbers.
struct ValueRange {
    int low = 0;
    int high = 0;
    bool Contains(int v) const { return v >= low && v <= high; }
};

// What differs between the four station models, as data that the generic code reads.
struct ModelSpec {
    StationModel model;
    int number;                // 3480, 7640, ...: what users, files and options name it by
    const char* selectorName;  // entry of the console's model selector
    int channelCount;          // heated channels the operation page shows
    int firstChannel;          // 1, or 3 for the hot air of 7640
    ValueRange celsius;        // set, standby, shortcut and limit temperatures
    ValueRange fahrenheit;
    const char* rangeMessage;  // shown when a temperature field is out of range
    bool hasSuctionGun;
    bool hasPen;
    bool hasProfiles;
    int sequenceCapacity;      // entries of the container's command sequence
    int errorSeconds;          // how long a refused reply's text is shown
    int noticeSeconds;         // "save ... success", "set shortcut success "
    const char* unknownError;  // text of error codes the table does not name
    bool confirmsLimits;       // a limits reply shows "set tempe upper&lower success "
    int pageCount;
    std::array<const char*, 5> toolbarCaptions;
    std::array<const char*, 3> initialShortcutCaptions;
};

const ModelSpec& SpecOf(StationModel model);

// The model of a model number (3310, 3420, 3480, 7640); nothing for any other number.
std::optional<StationModel> ModelOfNumber(int number);
// The same for a text that is exactly a model's number: no sign, blanks or leading zeros.
std::optional<StationModel> ModelOfNumber(const QString& text);
int NumberOfModel(StationModel model);
// "3480", "7640", ...
QString ModelNumber(StationModel model);

// The temperature range by the station's unit: 1 Fahrenheit, anything else Celsius.
ValueRange TemperatureRange(StationModel model, int unit);

// Shared by every model.
inline constexpr ValueRange kOffsetCelsius{-50, 50};
inline constexpr ValueRange kOffsetFahrenheit{-90, 90};
inline constexpr ValueRange kDelayMinutes{0, 120};
inline constexpr ValueRange kTimingSeconds{10, 900};  // 0 is accepted too
inline constexpr ValueRange kAirPercent{25, 99};
inline constexpr ValueRange kProfilePoints{1, 9};
inline constexpr ValueRange kProfileSeconds{0, 900};
inline constexpr int kProfileTotalSeconds = 900;
inline constexpr int kProfileCount = 25;
