#pragma once

#include <vector>

#include <QColor>

#include "station_state.h"

inline constexpr QRgb kProfileColour = qRgb(255, 0, 0);
inline constexpr QRgb kRunColour = qRgb(0, 255, 0);

// The polyline of a profile: count + 1 points, starting at time 0 with 100 when the first
// point's temperature is not 0 (else 0), then each point at the sum of the durations so far.
struct ProfileSeries {
    std::vector<int> times;
    std::vector<int> temps;
};
ProfileSeries BuildProfileSeries(const int* durations, const int* temps, int count);

// Queues "CD2%02d" for `number` into an idle sequence, or into a pending one at its "END"
// (looking from the next entry up to entry 31; nothing is queued when an entry on the way
// already reads a profile).
void QueueProfileRead(StationState& state, int number);
