#include "run_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "planned_curve.h"

namespace {

QString Degrees(double value, int unit) {
    return QString::asprintf("%+.1f %s", value, qPrintable(UnitLetter(unit)));
}

int TenthsOf(const RunSample& s) {
    return s.tenths >= 0 ? s.tenths : s.time * 10;
}

// The planned polyline in tenths of a second, with what each stretch of it asks of the air.
class Plan {
  public:
    explicit Plan(const PlannedCurve& curve) : curve_(curve) {
        for (int t : curve.Series().times) {
            at_.push_back(t * 10);
        }
        temps_ = curve.Series().temps;
    }

    int Count() const { return static_cast<int>(at_.size()); }
    int Total() const { return at_.back(); }
    int Temp(int k) const { return temps_[static_cast<size_t>(k)]; }
    int At(int k) const { return at_[static_cast<size_t>(k)]; }
    double Planned(int tenths) const { return curve_.At(tenths / 10.0); }

    // The stretch that ends at corner k and holds `tenths`: the first of some length with
    // At(k - 1) < tenths <= At(k). 0 when none (at the start or after the end).
    int StretchOf(int tenths) const {
        for (int k = 1; k < Count(); ++k) {
            if (At(k) > At(k - 1) && tenths > At(k - 1) && tenths <= At(k)) {
                return k;
            }
        }
        return 0;
    }
    // The first corner of a vertical edge at `tenths` (a step of 0 s), or -1 when none.
    int EdgeAt(int tenths) const {
        for (int k = 0; k + 1 < Count(); ++k) {
            if (At(k) == tenths && At(k + 1) == tenths) {
                return k;
            }
        }
        return -1;
    }
    // The level a vertical edge at corner j leaves, or none when that is no temperature the air
    // had: the start of the curve, or a point that switched the heater off.
    std::optional<int> LevelBefore(int j) const {
        if (j == 0 || Temp(j) == 0) {
            return std::nullopt;
        }
        return Temp(j);
    }
    // The last corner of the edge that starts at corner j.
    int EdgeEnd(int j) const {
        while (j + 1 < Count() && At(j + 1) == At(j)) {
            ++j;
        }
        return j;
    }
    bool IsCooling(int k) const { return curve_.StretchAt(k) == PlannedCurve::Stretch::Cooling; }
    bool IsRamp(int k) const { return curve_.StretchAt(k) == PlannedCurve::Stretch::RampFromCold; }

  private:
    const PlannedCurve& curve_;
    std::vector<int> at_;
    std::vector<int> temps_;
};

// The air crossing a vertical edge from its level before to the new one.
struct Crossing {
    int edge = -1;  // first corner of the edge being crossed
    std::optional<int> from;
    std::optional<double> lastDistance;
    bool over = false;
};

class Judge {
  public:
    Judge(const RunRecord& record, const PlannedCurve& curve)
        : record_(record), plan_(curve), tolerance_(record.judging.tolerance) {}

    RunVerdict Run();

  private:
    void Sample(const RunSample& s, int tenths, int covered);
    void Compare(int tenths, int actual, double target, int covered, int edge);
    void Cool(int k, int tenths, int actual, int covered);
    void Ramp(int k, int tenths, int actual);
    void Count(int tenths, double deviation, int covered);
    // The reason in words; pass only when no rule failed.
    QString Reason(bool* pass) const;

    const RunRecord& record_;
    Plan plan_;
    const int tolerance_;
    RunVerdict v_;
    int outsideTenths_ = 0;
    bool judged_ = false;
    Crossing crossing_;
    std::optional<int> coolingFloor_;
    // The first ramp sample above its point plus the tolerance.
    std::optional<int> overshootPoint_;
    int overshootAt_ = 0;
    int overshootTemp_ = 0;
    // The peak of the last stretch when that is a ramp.
    std::optional<int> lastRampPeak_;
    int lastRampPeakAt_ = 0;
};

RunVerdict Judge::Run() {
    if (record_.judging.threshold) {
        v_.aboveThresholdSeconds = 0;
    }
    int previous = 0;
    int aboveTenths = 0;
    for (const RunSample& s : record_.samples) {
        const int tenths = TenthsOf(s);
        const int covered = std::max(tenths - previous, 0);
        previous = tenths;
        if (!v_.peak || s.temp > *v_.peak) {
            v_.peak = s.temp;
            v_.peakAt = tenths / 10.0;
        }
        if (record_.judging.threshold && s.temp > *record_.judging.threshold) {
            aboveTenths += covered;
        }
        if (plan_.Count() >= 2) {
            Sample(s, tenths, covered);
        }
    }
    if (record_.judging.threshold) {
        v_.aboveThresholdSeconds = aboveTenths / 10.0;
    }
    const int last = plan_.Count() - 1;
    if (lastRampPeak_) {
        // The last stretch is a ramp (a one-point profile): its peak is what it is judged by.
        judged_ = true;
        const double deviation = *lastRampPeak_ - plan_.Temp(last);
        if (!v_.maxDeviation || std::abs(deviation) > std::abs(*v_.maxDeviation)) {
            v_.maxDeviation = deviation;
            v_.maxDeviationAt = lastRampPeakAt_ / 10.0;
        }
    }
    v_.outsideSeconds = outsideTenths_ / 10.0;
    v_.reason = Reason(&v_.pass);
    return v_;
}

void Judge::Sample(const RunSample& s, int tenths, int covered) {
    if (tenths <= 0 || tenths > plan_.Total()) {
        return;  // the station holds its last values after the profile's end
    }
    const int edge = plan_.EdgeAt(tenths);
    if (edge >= 0) {
        coolingFloor_.reset();
        Compare(tenths, s.temp, plan_.Temp(plan_.EdgeEnd(edge)), covered, edge);
        return;
    }
    const int k = plan_.StretchOf(tenths);
    if (k == 0) {
        return;
    }
    if (plan_.IsCooling(k)) {
        Cool(k, tenths, s.temp, covered);
        return;
    }
    coolingFloor_.reset();
    // A ramp is judged by its peak, save at its point's time when more follows: the air
    // should be there by then.
    if (plan_.IsRamp(k) && (tenths < plan_.At(k) || k == plan_.Count() - 1)) {
        Ramp(k, tenths, s.temp);
        return;
    }
    // A stretch that starts at a vertical edge is crossed from it.
    const int from = plan_.EdgeAt(plan_.At(k - 1));
    Compare(tenths, s.temp, plan_.Planned(tenths), covered, from);
}

void Judge::Compare(int tenths, int actual, double target, int covered, int edge) {
    if (edge >= 0 && crossing_.edge != edge) {
        crossing_ = Crossing{edge, plan_.LevelBefore(edge), std::nullopt, false};
        if (!crossing_.from) {
            crossing_.from = actual;  // the air starts where it is
        }
    }
    const double distance = std::abs(actual - target);
    if (edge >= 0 && !crossing_.over && distance > tolerance_) {
        const double low = std::min<double>(*crossing_.from, target) - tolerance_;
        const double high = std::max<double>(*crossing_.from, target) + tolerance_;
        const bool between = actual >= low && actual <= high;
        const bool closing = !crossing_.lastDistance || distance < *crossing_.lastDistance;
        if (between && closing) {
            crossing_.lastDistance = distance;
            Count(tenths, 0.0, covered);  // on the edge
            return;
        }
    }
    if (edge >= 0) {
        crossing_.over = true;
    }
    Count(tenths, actual - target, covered);
}

void Judge::Cool(int k, int tenths, int actual, int covered) {
    if (!coolingFloor_) {
        const std::optional<int> before = plan_.LevelBefore(k - 1);
        coolingFloor_ = before ? std::min(*before, actual) : actual;
    }
    const int rise = std::max(actual - *coolingFloor_, 0);
    coolingFloor_ = std::min(*coolingFloor_, actual);
    Count(tenths, rise, covered);
}

void Judge::Ramp(int k, int tenths, int actual) {
    const int temp = plan_.Temp(k);
    if (!overshootPoint_ && actual > temp + tolerance_) {
        overshootPoint_ = k;
        overshootAt_ = tenths;
        overshootTemp_ = actual;
    }
    if (k == plan_.Count() - 1 && (!lastRampPeak_ || actual > *lastRampPeak_)) {
        lastRampPeak_ = actual;
        lastRampPeakAt_ = tenths;
    }
}

void Judge::Count(int tenths, double deviation, int covered) {
    judged_ = true;
    if (!v_.maxDeviation || std::abs(deviation) > std::abs(*v_.maxDeviation)) {
        v_.maxDeviation = deviation;
        v_.maxDeviationAt = tenths / 10.0;
    }
    if (std::abs(deviation) > tolerance_) {
        outsideTenths_ += covered;
        if (!v_.firstOutsideAt) {
            v_.firstOutsideAt = tenths / 10.0;
        }
    }
}

QString Judge::Reason(bool* pass) const {
    *pass = false;
    const int unit = record_.station.unit;
    const QString letter = UnitLetter(unit);
    const QString band = QStringLiteral("+-%1 %2").arg(tolerance_).arg(letter);
    const int last = plan_.Count() - 1;
    if (record_.end != RunEnd::Completed) {
        return QStringLiteral("the run did not complete: %1").arg(RunEndText(record_.end));
    }
    if (plan_.Count() < 2) {
        return QStringLiteral("the profile has no points");
    }
    if (overshootPoint_) {
        const QString point = *overshootPoint_ == 1
                                  ? QStringLiteral("the first point")
                                  : QStringLiteral("point %1").arg(*overshootPoint_);
        return QStringLiteral("overshoot before %1: %2 %3 at %4 s")
            .arg(point)
            .arg(overshootTemp_)
            .arg(letter, RunSecondsText(overshootAt_ / 10.0));
    }
    if (lastRampPeak_ && *lastRampPeak_ < plan_.Temp(last) - tolerance_) {
        return QStringLiteral(
                   "the last point's %1 %2 was not reached within %3: peak %4 %2 at %5 s")
            .arg(plan_.Temp(last))
            .arg(letter, band)
            .arg(*lastRampPeak_)
            .arg(RunSecondsText(lastRampPeakAt_ / 10.0));
    }
    if (!judged_) {
        return record_.samples.empty() ? QStringLiteral("no sample in the run")
                                       : QStringLiteral("no sample after the first point's time");
    }
    if (v_.firstOutsideAt) {
        return QStringLiteral("outside %1 from %2 s for %3 s; largest deviation %4 at %5 s")
            .arg(band, RunSecondsText(*v_.firstOutsideAt), RunSecondsText(v_.outsideSeconds),
                 Degrees(*v_.maxDeviation, unit), RunSecondsText(v_.maxDeviationAt));
    }
    *pass = true;
    return QStringLiteral("completed within %1; largest deviation %2 at %3 s")
        .arg(band, Degrees(v_.maxDeviation.value_or(0), unit), RunSecondsText(v_.maxDeviationAt));
}

}  // namespace

QString RunSecondsText(double seconds) {
    const long long tenths = std::llround(seconds * 10);
    return tenths % 10 == 0 ? QString::number(tenths / 10)
                            : QString::asprintf("%.1f", static_cast<double>(tenths) / 10);
}

RunVerdict JudgeRun(const RunRecord& record) {
    const PlannedCurve planned(record.points);
    return Judge(record, planned).Run();
}
