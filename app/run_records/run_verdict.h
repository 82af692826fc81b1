#pragma once

#include <QString>

#include <optional>

#include "run_record.h"

// How closely a run followed its profile.
struct RunVerdict {
    bool pass = false;
    QString reason;  // in words, for the report and the list

    // Largest deviation of actual from planned (signed, degrees) among the judged samples and
    // the run time it happened at; unset when no sample was judged.
    std::optional<double> maxDeviation;
    int maxDeviationAt = 0;
    int outsideSeconds = 0;             // judged time spent outside the tolerance
    std::optional<int> firstOutsideAt;  // run time of the first judged sample outside it
    std::optional<int> peak;
    int peakAt = 0;
    std::optional<int> aboveThresholdSeconds;  // set when a threshold is
};

// Judges the record's samples against its profile and limits. Samples before the first point's
// time (the ramp from cold) count only through their peak: above the first point's
// temperature plus the tolerance is a fail. Samples from the first point's time to the end of
// the profile are judged against the planned curve. Each sample stands for the time since the
// one before it (the first since the run's start).
RunVerdict JudgeRun(const RunRecord& record);
