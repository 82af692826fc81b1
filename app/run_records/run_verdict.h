#pragma once

#include <QString>

#include <optional>

#include "run_record.h"

// How closely a run followed its profile. Times are run seconds, to the tenth.
struct RunVerdict {
    bool pass = false;
    QString reason;  // in words, for the report and the list

    // Largest deviation of actual from planned (signed, degrees) among the judged samples and
    // the run time it happened at; unset when no sample was judged.
    std::optional<double> maxDeviation;
    double maxDeviationAt = 0;
    double outsideSeconds = 0;             // judged time spent outside the tolerance
    std::optional<double> firstOutsideAt;  // run time of the first judged sample outside it
    std::optional<int> peak;
    double peakAt = 0;
    std::optional<double> aboveThresholdSeconds;  // set when a threshold is
};

// Judges the record's samples against its profile and limits. Each sample stands for the time
// since the one before it (the first since the run's start).
// - A ramp from cold (to the first point, or from a point of temperature 0) counts only through
//   its peak: above the point's temperature plus the tolerance is a fail; when the ramp is the
//   last part of the profile (a one-point profile), its peak must also reach the point's
//   temperature less the tolerance.
// - A point of temperature 0 switches the heater off: its samples are judged as cooling, by how
//   far the air rises again above the lowest temperature since the cooling began.
// - A step of 0 s is a vertical edge: the air that crosses from the level before it to the new
//   one is within the tolerance while it lies between the two and keeps closing in.
// - All other samples are compared with the planned curve at their time.
RunVerdict JudgeRun(const RunRecord& record);

// "100", "100.5": run seconds as the verdict's texts show them.
QString RunSecondsText(double seconds);
