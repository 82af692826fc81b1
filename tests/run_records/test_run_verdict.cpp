// The verdict of a run: a table of runs against one profile, each with what the verdict says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "planned_curve.h"
#include "run_verdict.h"

namespace {

// 50 s ramp to 150, 50 s on to 200, 50 s held: corners (0,100) (50,150) (100,200) (150,200),
// a whole planned degree every second.
const std::vector<ProfilePoint> kCelsius{{50, 150, 50}, {50, 200, 60}, {50, 200, 60}};
// A Fahrenheit profile with whole degrees too: (0,100) (50,300) (100,400) (150,400).
const std::vector<ProfilePoint> kFahrenheit{{50, 300, 50}, {50, 400, 60}, {50, 400, 60}};

struct VerdictCase {
    std::string name;
    int unit = 0;
    int tolerance = 10;
    RunEnd end = RunEnd::Completed;
    int lastTime = 90;
    // Actual temperature at t, given the planned one.
    std::function<int(double t, double planned)> actual;
    bool pass = false;
    std::string reason;  // part of the reason
    double maxDeviation = 0;
    double maxDeviationAt = 0;
    double outsideSeconds = 0;
    std::vector<ProfilePoint> points = {};  // empty: the profile of the unit
    int everyTenths = 10;                   // samples from this run time on, this far apart
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

RunRecord RecordOf(const VerdictCase& c) {
    RunRecord r;
    r.station.unit = c.unit;
    r.points = !c.points.empty() ? c.points : c.unit == 1 ? kFahrenheit : kCelsius;
    r.judging.tolerance = c.tolerance;
    r.end = c.end;
    const PlannedCurve planned(r.points);
    for (int tenths = c.everyTenths; tenths <= c.lastTime * 10; tenths += c.everyTenths) {
        const double t = tenths / 10.0;
        r.samples.push_back({tenths / 10, c.actual(t, planned.At(t)), 50, tenths});
    }
    return r;
}

int Follow(double planned, int offset) {
    // Rounds before adding, so a planned value a hair under a whole degree is not cut down by one.
    // At t = 75 the Celsius curve is at 175, and an offset of 8 gives 183.
    return static_cast<int>(std::lround(planned)) + offset;
}

int Whole(double t) {
    return static_cast<int>(std::lround(t));
}

// Heating or cooling at `rate` degrees a second from `from` (at `since` seconds) toward `to`.
int Heading(double t, double since, int from, int to, int rate) {
    const double moved = rate * std::max(t - since, 0.0);
    return Whole(from < to ? std::min(from + moved, double(to))
                           : std::max(from - moved, double(to)));
}

// 50 s to 150, then a step of 0 s to 250, held 50 s: corners (0,100) (50,150) (50,250) (100,250).
const std::vector<ProfilePoint> kStep{{50, 150, 50}, {0, 250, 50}, {50, 250, 50}};
// 40 s to 150, 40 s heater off, 30 s back to 150, 20 s held: (0,100) (40,150) (80,0) (110,150)
// (130,150).
const std::vector<ProfilePoint> kOff{{40, 150, 50}, {40, 0, 80}, {30, 150, 50}, {20, 150, 50}};
// One point: 60 s to 200, all ramp.
const std::vector<ProfilePoint> kOnePoint{{60, 200, 50}};

// The air from the room at 5 degrees a second up to the profile's first 150.
int ColdTo150(double t) {
    return Heading(t, 0, 25, 150, 5);
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, JudgeTheRun) {
    const VerdictCase& c = GetParam();
    const RunVerdict v = JudgeRun(RecordOf(c));
    EXPECT_EQ(v.pass, c.pass) << v.reason.toStdString();
    EXPECT_NE(v.reason.toStdString().find(c.reason), std::string::npos) << v.reason.toStdString();
    ASSERT_TRUE(v.maxDeviation.has_value());
    EXPECT_NEAR(*v.maxDeviation, c.maxDeviation, 0.51);
    EXPECT_NEAR(v.maxDeviationAt, c.maxDeviationAt, 1e-9);
    EXPECT_NEAR(v.outsideSeconds, c.outsideSeconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Verdicts,
    ::testing::
        Values(VerdictCase{"WithinTolerance", 0, 10, RunEnd::Completed, 150,
                           [](int t, double p) { return Follow(p, t == 75 ? 8 : 3); }, true,
                           "completed within +-10 C", 8, 75, 0},
               VerdictCase{
                   "OutsideAtAPoint", 0, 10, RunEnd::Completed, 150,
                   [](int t, double p) { return Follow(p, t >= 100 && t <= 102 ? -25 : 2); }, false,
                   "outside +-10 C from 100 s for 3 s; largest deviation -25.0 C at 100 s", -25,
                   100, 3},
               VerdictCase{"StoppedByTheUser", 0, 10, RunEnd::StoppedByUser, 70,
                           [](int, double p) { return Follow(p, 1); }, false,
                           "did not complete: stopped by the user", 1, 50, 0},
               VerdictCase{"ConnectionLostMidRun", 0, 10, RunEnd::ConnectionLost, 80,
                           [](int, double p) { return Follow(p, -1); }, false,
                           "did not complete: connection lost", -1, 50, 0},
               VerdictCase{"StoppedByTheStation", 0, 10, RunEnd::StoppedByStation, 120,
                           [](int, double p) { return Follow(p, 0); }, false,
                           "did not complete: stopped by the station", 0, 50, 0},
               // From the room (25) at 5 degrees a second: far below the ramp, then on the curve.
               VerdictCase{"ColdStart", 0, 10, RunEnd::Completed, 150,
                           [](int t, double p) {
                               return t < 50 ? std::min(25 + 5 * t, 150) : Follow(p, 4);
                           },
                           true, "completed within +-10 C", 4, 50, 0},
               VerdictCase{"OvershootBeforeTheFirstPoint", 0, 10, RunEnd::Completed, 150,
                           [](int t, double p) { return t == 20 ? 175 : Follow(p, 0); }, false,
                           "overshoot before the first point: 175 C at 20 s", 0, 50, 0},
               VerdictCase{"FahrenheitWithin", 1, 18, RunEnd::Completed, 150,
                           [](int t, double p) { return Follow(p, t == 120 ? -16 : 5); }, true,
                           "completed within +-18 F", -16, 120, 0},
               VerdictCase{
                   "FahrenheitOutside", 1, 18, RunEnd::Completed, 150,
                   [](int t, double p) { return Follow(p, t >= 60 && t < 65 ? 30 : 5); },
                   false, "outside +-18 F from 60 s for 5 s; largest deviation +30.0 F at 60 s", 30,
                   60, 5},
               // Samples every half second: the times of the run status are kept to the tenth.
               VerdictCase{
                   "TenthsOfTheRunTime",
                   0,
                   10,
                   RunEnd::Completed,
                   150,
                   [](double t, double p) { return Follow(p, t >= 100.5 && t <= 101.5 ? -25 : 2); },
                   false,
                   "outside +-10 C from 100.5 s for 1.5 s; largest deviation -25.0 C at 100.5 s",
                   -25,
                   100.5,
                   1.5,
                   {},
                   5},
               VerdictCase{"TenthsWithin",
                           0,
                           10,
                           RunEnd::Completed,
                           150,
                           [](double t, double p) { return Follow(p, t == 75.5 ? 9 : 3); },
                           true,
                           "completed within +-10 C; largest deviation +9.5 C at 75.5 s",
                           9.5,
                           75.5,
                           0,
                           {},
                           5},
               // Across the step at 10 degrees a second: on its edge, not 100 below the new level.
               VerdictCase{"StepOfZeroSecondsOnItsEdge", 0, 10, RunEnd::Completed, 100,
                           [](double t, double) {
                               return t <= 50 ? ColdTo150(t) : Heading(t, 50, 150, 250, 10);
                           },
                           true, "completed within +-10 C; largest deviation -10.0 C at 59 s", -10,
                           59, 0, kStep},
               // The air stops at 200: off the edge once it no longer closes in.
               VerdictCase{
                   "StepOfZeroSecondsNotFollowed", 0, 10, RunEnd::Completed, 100,
                   [](double t, double) {
                       return t <= 50 ? ColdTo150(t) : Heading(t, 50, 150, 200, 10);
                   },
                   false, "outside +-10 C from 56 s for 45 s; largest deviation -50.0 C at 56 s",
                   -50, 56, 45, kStep},
               // A first point of 0 s: straight to 150 from the start, crossed from the room.
               VerdictCase{"FirstStepOfZeroSeconds",
                           0,
                           10,
                           RunEnd::Completed,
                           60,
                           [](double t, double) { return ColdTo150(t); },
                           true,
                           "completed within +-10 C; largest deviation -10.0 C at 23 s",
                           -10,
                           23,
                           0,
                           {{0, 150, 50}, {60, 150, 50}}},
               // Heater off from 40 s: the air cools to 40 and heats again for the next point.
               VerdictCase{"PointOfZeroIsCooling", 0, 10, RunEnd::Completed, 130,
                           [](double t, double p) {
                               return t <= 40    ? Follow(p, 0)
                                      : t <= 80  ? Heading(t, 40, 150, 40, 3)
                                      : t <= 110 ? Heading(t, 80, 40, 150, 5)
                                                 : 154;
                           },
                           true, "completed within +-10 C; largest deviation +4.0 C at 111 s", 4,
                           111, 0, kOff},
               // The air heats again while the heater should be off.
               VerdictCase{"HeatingDuringAPointOfZero", 0, 10, RunEnd::Completed, 130,
                           [](double t, double p) {
                               return t <= 40    ? Follow(p, 0)
                                      : t <= 60  ? Heading(t, 40, 150, 90, 3)
                                      : t <= 80  ? Heading(t, 60, 90, 150, 3)
                                      : t <= 110 ? 150
                                                 : Follow(p, 0);
                           },
                           false,
                           "outside +-10 C from 64 s for 17 s; largest deviation +60.0 C at 80 s",
                           60, 80, 17, kOff},
               // The station ends its one point just before 60 s: judged by the peak, and passed.
               VerdictCase{"OnePointByItsPeak", 0, 10, RunEnd::Completed, 59,
                           [](double t, double) { return Heading(t, 0, 25, 200, 5); }, true,
                           "completed within +-10 C; largest deviation +0.0 C at 35 s", 0, 35, 0,
                           kOnePoint},
               VerdictCase{
                   "OnePointNotReached", 0, 10, RunEnd::Completed, 59,
                   [](double t, double) { return Heading(t, 0, 25, 200, 2); }, false,
                   "the last point's 200 C was not reached within +-10 C: peak 143 C at 59 s", -57,
                   59, 0, kOnePoint},
               VerdictCase{"OnePointOvershoot", 0, 10, RunEnd::Completed, 59,
                           [](double t, double) { return Heading(t, 0, 25, 215, 5); }, false,
                           "overshoot before the first point: 215 C at 38 s", 15, 38, 0, kOnePoint},
               VerdictCase{"OnePointStopped", 0, 10, RunEnd::StoppedByUser, 30,
                           [](double t, double) { return Heading(t, 0, 25, 200, 5); }, false,
                           "did not complete: stopped by the user", -25, 30, 0, kOnePoint}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST(Verdict, PeakAndTimeAboveTheThreshold) {
    RunRecord r;
    r.points = kCelsius;
    r.end = RunEnd::Completed;
    // The comparison is strict: at t = 90 the curve is exactly at 190 and that sample is not
    // counted. Counting it would give 62 s instead of 60.
    r.judging.threshold = 190;
    const PlannedCurve planned(r.points);
    // Every other second, so each sample stands for 2 s.
    for (int t = 2; t <= 150; t += 2) {
        r.samples.push_back({t, Follow(planned.At(t), t == 110 ? 6 : 0), 50});
    }
    const RunVerdict v = JudgeRun(r);
    ASSERT_TRUE(v.peak.has_value());
    // The peak is the measured temperature, 200 planned plus the 6 added at t = 110, and not the
    // deviation from the curve.
    EXPECT_EQ(*v.peak, 206);
    EXPECT_EQ(v.peakAt, 110);
    // Above 190 after t = 90: samples 92..150, 30 of them, 2 s each.
    ASSERT_TRUE(v.aboveThresholdSeconds.has_value());
    EXPECT_EQ(*v.aboveThresholdSeconds, 60);
    EXPECT_TRUE(v.pass) << v.reason.toStdString();
}

// Without a threshold the result is empty rather than 0, so "not asked for" differs from "never
// above it".
TEST(Verdict, NoThresholdReportsNoTimeAboveIt) {
    RunRecord r;
    r.points = kCelsius;
    r.end = RunEnd::Completed;
    r.samples = {{50, 150, 50}};
    EXPECT_FALSE(JudgeRun(r).aboveThresholdSeconds.has_value());
}

TEST(Verdict, AllSamplesInTheRampAreNoPass) {
    RunRecord r;
    r.points = kCelsius;
    r.end = RunEnd::Completed;
    // Both times lie before the first point's 50 s, so nothing can be judged. A completed run
    // without a judged sample must fail rather than pass by default.
    r.samples = {{5, 60, 50}, {10, 90, 50}};
    const RunVerdict v = JudgeRun(r);
    EXPECT_FALSE(v.pass);
    EXPECT_EQ(v.reason, QStringLiteral("no sample after the first point's time"));
}

// The planned curve is the polyline the profile pages draw, read along its straight lines.
TEST(PlannedCurve, FollowsThePreviewPolyline) {
    const PlannedCurve p(kCelsius);
    // The points hold durations, the series running times: 50, 100, 150. The corner (0,100) is put
    // in front and is not one of the profile's points.
    EXPECT_EQ(p.Series().times, (std::vector<int>{0, 50, 100, 150}));
    EXPECT_EQ(p.Series().temps, (std::vector<int>{100, 150, 200, 200}));
    EXPECT_DOUBLE_EQ(p.At(0), 100.0);
    EXPECT_DOUBLE_EQ(p.At(15), 115.0);
    EXPECT_DOUBLE_EQ(p.At(75), 175.0);
    // Past the last corner the curve holds its final temperature instead of extending the line.
    EXPECT_DOUBLE_EQ(p.At(400), 200.0);
    EXPECT_EQ(p.FirstPointTime(), 50);
    EXPECT_EQ(p.TotalTime(), 150);
    // A profile whose first temperature is 0 starts from 0, as the preview draws it.
    const PlannedCurve off({{10, 0, 50}, {10, 200, 50}});
    EXPECT_DOUBLE_EQ(off.At(0), 0.0);
    // Halfway between the corners (10,0) and (20,200).
    EXPECT_DOUBLE_EQ(off.At(15), 100.0);
}

}  // namespace
