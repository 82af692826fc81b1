/*
 * Judges a run in one pass over its samples and then picks a single reason. The pass gathers the
 * peak, the time above the threshold, an overshoot on the ramp and the deviations from the planned
 * curve. The figures are filled in even when the run fails, so a stopped run still reports them.
 */
#include "run_verdict.h"

#include <algorithm>
#include <cmath>

#include "planned_curve.h"

namespace {

QString Degrees(double value, int unit) {
    return QString::asprintf("%+.1f %s", value, qPrintable(UnitLetter(unit)));
}

}  // namespace

RunVerdict JudgeRun(const RunRecord& record) {
    RunVerdict v;
    const PlannedCurve planned(record.points);
    const int tolerance = record.judging.tolerance;
    const int unit = record.station.unit;
    if (record.judging.threshold) {
        v.aboveThresholdSeconds = 0;
    }

    bool rampOvershoot = false;
    int overshootAt = 0;
    int overshootTemp = 0;
    int previous = 0;
    for (const RunSample& s : record.samples) {
        // A sample covers the time since the one before: samples at 4 s and 7 s cover 4 and 3
        // seconds. A time that goes backwards covers 0. previous is updated ahead of the skips
        // below, so skipped samples do not add their time to a later one.
        const int covered = std::max(s.time - previous, 0);
        previous = s.time;
        if (!v.peak || s.temp > *v.peak) {
            v.peak = s.temp;
            v.peakAt = s.time;
        }
        if (record.judging.threshold && s.temp > *record.judging.threshold) {
            *v.aboveThresholdSeconds += covered;
        }
        if (planned.Empty()) {
            continue;
        }
        if (s.time < planned.FirstPointTime()) {
            // Only the first overshoot is kept. With a first point of 150 and a tolerance of 10,
            // 160 is still accepted and 161 is not.
            if (s.temp > planned.FirstPointTemp() + tolerance && !rampOvershoot) {
                rampOvershoot = true;
                overshootAt = s.time;
                overshootTemp = s.temp;
            }
            continue;
        }
        if (s.time > planned.TotalTime()) {
            continue;  // the station holds its last values after the profile's end
        }
        const double deviation = s.temp - planned.At(s.time);
        // Sizes are compared without the sign, but the sign is stored; on a tie the earlier sample
        // stays.
        if (!v.maxDeviation || std::abs(deviation) > std::abs(*v.maxDeviation)) {
            v.maxDeviation = deviation;
            v.maxDeviationAt = s.time;
        }
        if (std::abs(deviation) > tolerance) {
            v.outsideSeconds += covered;
            if (!v.firstOutsideAt) {
                v.firstOutsideAt = s.time;
            }
        }
    }

    const QString band = QString::asprintf("+-%d %s", tolerance, qPrintable(UnitLetter(unit)));
    // The first matching case gives the reason, so a run that did not complete fails however well
    // it followed the plan. A deviation equal to the tolerance passes.
    if (record.end != RunEnd::Completed) {
        v.reason = QStringLiteral("the run did not complete: %1").arg(RunEndText(record.end));
    } else if (planned.Empty()) {
        v.reason = QStringLiteral("the profile has no points");
    } else if (rampOvershoot) {
        v.reason = QStringLiteral("overshoot before the first point: %1 %2 at %3 s")
                       .arg(overshootTemp)
                       .arg(UnitLetter(unit))
                       .arg(overshootAt);
    } else if (!v.maxDeviation) {
        v.reason = QStringLiteral("no sample after the first point's time");
    } else if (std::abs(*v.maxDeviation) > tolerance) {
        v.reason = QStringLiteral("outside %1 from %2 s for %3 s; largest deviation %4 at %5 s")
                       .arg(band)
                       .arg(v.firstOutsideAt.value_or(0))
                       .arg(v.outsideSeconds)
                       .arg(Degrees(*v.maxDeviation, unit))
                       .arg(v.maxDeviationAt);
    } else {
        v.pass = true;
        v.reason = QStringLiteral("completed within %1; largest deviation %2 at %3 s")
                       .arg(band)
                       .arg(Degrees(*v.maxDeviation, unit))
                       .arg(v.maxDeviationAt);
    }
    return v;
}
