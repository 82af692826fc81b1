#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "command_set.h"
#include "station_state.h"

class CurveCalls;
class IConsoleServices;

// What the profile editor shows of the station record.
struct EditorGrid {
    int selectIndex = -1;  // list entry to select, maybe beyond the list; -1 leaves it alone
    QString pointCount;    // "%d"
    QString totalTime;     // "%03d S"
    QString tempeTitle;    // "Tempe C" or "Tempe F"
    std::array<ProfileRowText, 9> rows;  // "%03d", "%02d", "%03d"
};
EditorGrid EditorGridOf(const StationRecord& record);

// A write or a delete ready to go: the outcome carries its command (or the grid's refusal),
// and the record takes `written` once the station accepts it.
struct ProfileWriteRequest {
    CommandOutcome outcome;
    ProfileWrite written;
};

// Write after "write profile?" was answered OK: the grid is checked (count text and rows as
// typed); the rows after the count are written as zeros.
ProfileWriteRequest ProfileWriteFromGrid(int unit, int number, const QString& count,
                                         const std::array<ProfileRowText, 9>& rows);

// Delete after "delete profile?" was answered OK: an empty profile.
ProfileWriteRequest ProfileDeleteRequest(int number);

// The station's reply refuses a profile write or delete ('N', then "E1").
bool RefusesProfileWrite(std::span<const uint8_t> reply);

// Preview: wipes the curve, checks the grid, rescales the time axis to the grid's total time
// and draws the grid's profile in red. Nothing goes to the station.
struct PreviewOutcome {
    CommandOutcome refusal;  // Skip when the grid was drawn
    QString totalTime;       // "%03d S" when it changed, else empty
};
PreviewOutcome PreviewProfile(std::optional<int> selected, int unit, const QString& count,
                              const std::array<ProfileRowText, 9>& rows, CurveCalls& curve,
                              IConsoleServices& console);
