#pragma once

#include <QString>

#include <array>
#include <optional>

#include "command_set.h"

class CurveCalls;
class IConsoleServices;
struct StationRecord;

// What the profile editor shows of the station record.
struct EditorGrid {
    int selectIndex = -1;  // list entry to select, maybe beyond the list; -1 leaves it alone
    QString pointCount;    // "%d"
    QString totalTime;     // "%03d S"
    QString tempeTitle;    // "Tempe C" or "Tempe F"
    std::array<ProfileRowText, 9> rows;  // "%03d", "%02d", "%03d"
};
EditorGrid EditorGridOf(const StationRecord& record);

// Write after "write profile?" was answered OK: the grid is checked (count text and rows as
// typed); a good grid is stored in the record at once and the outcome carries its command.
CommandOutcome WriteProfileFromGrid(StationRecord& record, int number, const QString& count,
                                    const std::array<ProfileRowText, 9>& rows);

// Delete after "delete profile?" was answered OK: the record is emptied; returns the command.
QString DeleteProfileInRecord(StationRecord& record, int number);

// Preview: wipes the curve, checks the grid, rescales the time axis to the grid's total time
// and draws the grid's profile in red. Nothing goes to the station.
struct PreviewOutcome {
    CommandOutcome refusal;  // Skip when the grid was drawn
    QString totalTime;       // "%03d S" when it changed, else empty
};
PreviewOutcome PreviewProfile(std::optional<int> selected, int unit, const QString& count,
                              const std::array<ProfileRowText, 9>& rows, CurveCalls& curve,
                              IConsoleServices& console);
