/*
 * Reads a profile as a polyline whose corners come from BuildProfileSeries: At interpolates
 * between them and StretchAt classifies the piece ending at a corner. Corner 0 is the start, so
 * the first profile point is corner 1.
 */
#include "planned_curve.h"

namespace {

ProfileSeries SeriesOf(const std::vector<ProfilePoint>& points) {
    std::vector<int> durations;
    std::vector<int> temps;
    for (const ProfilePoint& p : points) {
        durations.push_back(p.time);
        temps.push_back(p.temperature);
    }
    return BuildProfileSeries(durations.data(), temps.data(), static_cast<int>(points.size()));
}

}  // namespace

PlannedCurve::PlannedCurve(const std::vector<ProfilePoint>& points) : series_(SeriesOf(points)) {}

double PlannedCurve::At(double seconds) const {
    const auto& t = series_.times;
    const auto& v = series_.temps;
    if (t.empty()) {
        return 0.0;
    }
    if (seconds <= t.front()) {
        return v.front();
    }
    // The first corner at or after `seconds` closes the stretch to read. Between (0 s, 25) and (60
    // s, 145), 30 s gives a share of 0.5 and 85 degrees.
    for (size_t k = 1; k < t.size(); ++k) {
        if (seconds <= t[k]) {
            const double span = t[k] - t[k - 1];
            if (span <= 0.0) {
                return v[k];  // a step of 0 s jumps straight to its temperature
            }
            const double share = (seconds - t[k - 1]) / span;
            return v[k - 1] + share * (v[k] - v[k - 1]);
        }
    }
    return v.back();
}

int PlannedCurve::FirstPointTime() const {
    return series_.times.size() > 1 ? series_.times[1] : 0;
}

int PlannedCurve::FirstPointTemp() const {
    return series_.temps.size() > 1 ? series_.temps[1] : 0;
}

int PlannedCurve::TotalTime() const {
    return series_.times.empty() ? 0 : series_.times.back();
}

PlannedCurve::Stretch PlannedCurve::StretchAt(int k) const {
    const auto& t = series_.times;
    const auto& v = series_.temps;
    const auto i = static_cast<size_t>(k);
    if (k < 1 || i >= t.size()) {
        return Stretch::Follow;
    }
    // Tested first, so a step of 0 s down to temperature 0 counts as Edge and not as Cooling.
    if (t[i] == t[i - 1]) {
        return Stretch::Edge;
    }
    if (v[i] == 0) {
        return Stretch::Cooling;
    }
    if (k == 1 || v[i - 1] == 0) {
        return Stretch::RampFromCold;
    }
    return Stretch::Follow;
}
