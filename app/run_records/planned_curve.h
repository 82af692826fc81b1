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

    // What the stretch of the polyline that ends at corner k (1 ... count) asks of the air.
    enum class Stretch {
        Follow,        // be on the line
        RampFromCold,  // heat up to the corner: to the first point, or after a point of 0
        Cooling,       // the point's temperature is 0, the station's "off"
        Edge,          // a step of 0 s: straight up or down
    };
    Stretch StretchAt(int k) const;
    const ProfileSeries& Series() const { return series_; }

  private:
    ProfileSeries series_;
};
