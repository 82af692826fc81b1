#pragma once

#include <vector>

#include "profile_series.h"
#include "run_record.h"

// The temperature a profile plans over the run: the same polyline the profile pages draw,
// read between its corners along the straight lines the curve draws.
class PlannedCurve {
  public:
    explicit PlannedCurve(const std::vector<ProfilePoint>& points);

    // Planned temperature at `seconds` into the run; the last point's temperature after the end.
    double At(double seconds) const;
    // Seconds at which the first point is reached; before it the station ramps up from cold.
    int FirstPointTime() const;
    int FirstPointTemp() const;
    int TotalTime() const;
    bool Empty() const { return series_.times.size() < 2; }
    const ProfileSeries& Series() const { return series_; }

  private:
    ProfileSeries series_;
};
