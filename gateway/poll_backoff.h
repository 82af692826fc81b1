#pragma once

// A station that keeps failing is polled less often, so that silent stations do not stretch the
// round of every other station on their bus: each failed exchange costs the reply time-out.

// Rounds in a row a station is skipped after a failed poll: none before it counts as offline
// (`failuresInRow` below `offlineAfter`), then 1, 3, 7, ... so that it is polled every 2nd,
// 4th, 8th, ... round, up to one poll in `ceilingRounds`.
int RoundsToSkip(int failuresInRow, int offlineAfter, int ceilingRounds);

// The longest pause between two polls of a silent station, in rounds: 16, and at most about
// 30 s worth of rounds, at least one.
int BackoffCeilingRounds(int intervalMs);
