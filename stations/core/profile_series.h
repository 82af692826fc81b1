#pragma once

#include <vector>

#include "curve_calls.h"
#include "station_state.h"

inline constexpr CurveColour kProfileColour = 0xFFFF0000u;  // opaque red
inline constexpr CurveColour kRunColour = 0xFF00FF00u;      // opaque green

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
// The same for a read command already made.
void QueueSequenceRead(StationState& state, const QString& command);
