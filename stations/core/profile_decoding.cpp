// Profile data and run progress of model 7640.
#include <QString>

#include <algorithm>

#include "command_set.h"
#include "curve_calls.h"
#include "decode_parts.h"
#include "profile_series.h"
#include "reply_findings.h"

namespace {

constexpr int kSeconds = 5;
constexpr int kMaxPoints = 9;
constexpr int kLastQueueEntry = 31;
// Must not exceed the size of runTimes and runTemps in the record, which are indexed up to this
// bound.
constexpr int kRunSamples = 900;
constexpr int kRestartSeconds = 3;  // elapsed times up to this restart the trace's acceptance
constexpr int kMaxStepSeconds = 5;

}  // namespace

// Both arrays must hold at least count entries; a count of 0 or less gives the single point (0,
// 0). Durations 60 and 90 with temperatures 150 and 200 give times 0, 60, 150 and temperatures
// 100, 150, 200.
ProfileSeries BuildProfileSeries(const int* durations, const int* temps, int count) {
    ProfileSeries s;
    count = std::max(count, 0);
    s.times.reserve(count + 1);
    s.temps.reserve(count + 1);
    s.times.push_back(0);
    s.temps.push_back(count > 0 && temps[0] != 0 ? 100 : 0);
    int elapsed = 0;
    for (int k = 0; k < count; ++k) {
        elapsed += durations[k];
        s.times.push_back(elapsed);
        s.temps.push_back(temps[k]);
    }
    return s;
}

void QueueProfileRead(StationState& state, int number) {
    QueueSequenceRead(state, ProfileReadCommand(number));
}

void QueueSequenceRead(StationState& state, const QString& command) {
    auto& seq = state.commandSequence;
    if (state.sequenceIndex == -1) {
        seq[0] = command;
        seq[1] = kSequenceEnd;
        state.sequenceIndex = 0;
        return;
    }
    // The entry after "END" must exist too.
    const int last = std::min(kLastQueueEntry, static_cast<int>(seq.size()) - 2);
    for (int i = std::max(state.sequenceIndex, 0); i <= last; ++i) {
        if (seq[i].contains(QStringLiteral("CD2"))) {  // this profile's read or another's
            return;
        }
        if (seq[i] == kSequenceEnd) {
            seq[i] = command;
            seq[i + 1] = kSequenceEnd;
            return;
        }
    }
}

void DecodeProfileData(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                       CurveCalls& curve) {
    StationRecord& r = state.record;
    r.profileNumber = reply.Digits2(0);
    if (r.profileNumber != state.lastProfile) {
        state.lastProfile = r.profileNumber;
        r.profileChanged = 1;
    }
    r.profilePointCount = reply.Byte(2);
    r.profileTotalTime = reply.Word(3);
    r.runSampleCount = 0;
    r.profileTime.fill(0);
    r.profileTemp.fill(0);
    r.profileAir.fill(0);

    if (r.profileTotalTime == 0 || r.profilePointCount == 0) {
        curve.DrawGrid();
        curve.Invalidate();
        found.messages.push_back({QStringLiteral("profile is null "), kSeconds});
        return;
    }
    if (r.profileTotalTime > 900) {
        found.messages.push_back({QStringLiteral("set xy error time >900 s "), kSeconds});
        return;
    }
    if (curve.SetScale(r.unit, r.profileTotalTime) != 0) {
        found.messages.push_back({QStringLiteral("set xy error"), kSeconds});
    }
    if (r.profilePointCount > kMaxPoints) {
        curve.DrawGrid();
        curve.Invalidate();
        return;
    }
    const int count = r.profilePointCount;
    for (int i = 0; i < count; ++i) {
        const int at = 5 + 5 * i;
        r.profileTime[i] = reply.Word(at);
        r.profileTemp[i] = std::max(reply.SignedWord(at + 2), 0);
        r.profileAir[i] = reply.Byte(at + 4);
    }
    const ProfileSeries s = BuildProfileSeries(r.profileTime.data(), r.profileTemp.data(), count);
    curve.DrawSeries(kProfileColour, s.times.data(), s.temps.data(),
                     static_cast<unsigned>(s.times.size()), 1);
    curve.Invalidate();
}

void DecodeRunProgress(StationState& state, const ReplyReader& reply, ReplyFindings& found,
                       CurveCalls& curve) {
    StationRecord& r = state.record;
    r.profileNumber = reply.Byte(0);
    if (r.profileNumber != state.lastProfile) {
        state.lastRunTime = 0;
        found.followUps.push_back(ProfileReadCommand(r.profileNumber));
    }
    r.runTemperature = reply.Word(1);
    r.runAir = reply.Byte(3);
    r.runTimeTenths = reply.Word(4);
    r.runTime = r.runTimeTenths / 10;

    if (r.runTime >= 0 && r.runTime <= kRestartSeconds) {
        state.lastRunTime = r.runTime;
        if (r.runTime == 0) {
            return;
        }
    }
    const int step = r.runTime - state.lastRunTime;
    if (step < 0 || step > kMaxStepSeconds) {
        return;
    }
    state.lastRunTime = r.runTime;

    // Keep the index inside the arrays even if the count was set from outside.
    if (r.runSampleCount < 0 || r.runSampleCount >= kRunSamples) {
        r.runSampleCount = 0;
    }
    r.runTimes[r.runSampleCount] = r.runTime;
    r.runTemps[r.runSampleCount] = r.runTemperature;
    if (++r.runSampleCount == kRunSamples) {
        r.runSampleCount = 0;
    }
    curve.DrawSeries(kRunColour, r.runTimes.data(), r.runTemps.data(),
                     static_cast<unsigned>(r.runSampleCount), 0);
    curve.Invalidate();
}

void AcceptProfileWrite(StationState& state) {
    if (!state.profileWrite) {
        return;
    }
    const ProfileWrite& w = *state.profileWrite;
    StationRecord& r = state.record;
    r.profileTime = w.time;
    r.profileTemp = w.temp;
    r.profileAir = w.air;
    r.profilePointCount = w.pointCount;
    r.profileTotalTime = w.totalTime;
    // The grid now holds the profile written, whatever was read last.
    if (w.number > 0) {
        r.profileNumber = w.number;
    }
    state.profileWrite.reset();
}
