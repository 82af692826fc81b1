/*
 * Works out how many polling rounds a failing station sits out, and how far that pause may grow.
 */
#include "poll_backoff.h"

#include <algorithm>

namespace {
constexpr int kMaxRounds = 16;
constexpr int kMaxMs = 30000;
}  // namespace

int RoundsToSkip(int failuresInRow, int offlineAfter, int ceilingRounds) {
    if (failuresInRow < offlineAfter || ceilingRounds <= 1) {
        return 0;
    }
    // Doubles with every further failure; the shift stays far from overflowing.
    const int doublings = std::min(failuresInRow - offlineAfter + 1, 30);
    // With offlineAfter 3 and a ceiling of 16, the 5th failure gives 3 doublings, a period of 8
    // and 7 skipped rounds.
    const long long period = std::min<long long>(1LL << doublings, ceilingRounds);
    return static_cast<int>(period) - 1;
}

int BackoffCeilingRounds(int intervalMs) {
    if (intervalMs <= 0) {
        return kMaxRounds;
    }
    // Whole division: 5000 ms gives 6 rounds, 1000 ms gives 30, held to 16, and 60000 ms gives 0,
    // raised to 1.
    return std::clamp(kMaxMs / intervalMs, 1, kMaxRounds);
}
