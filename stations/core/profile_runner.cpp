/*
 * Carries out the runner page's choose, run and stop actions and prepares what the page shows.
 * Each action does nothing while the port is closed; otherwise it hands a sequence plan to Start.
 * Polling waits until sequenceIndex is back at -1, which keeps status queries out of a pending
 * sequence.
 */
#include "profile_runner.h"

#include "command_sequences.h"
#include "command_set.h"
#include "console_services.h"
#include "station_state.h"

namespace {

constexpr int kBusyNoticeSeconds = 2;
constexpr int kHotAir = 2;  // record index of the hot-air channel

void Start(StationState& state, IConsoleServices& console, const SequencePlan& plan) {
    // The follow-ups are stored before the first command is submitted, so they are in place when
    // its acknowledgement is handled. A plan without any leaves the stored sequence alone.
    if (!plan.followUps.isEmpty()) {
        LoadSequence(state, plan.followUps);
    }
    console.SubmitCommand(plan.first, plan.firstTimeout);
}

}  // namespace

bool RunnerPollDue(const StationState& state, int pollingEnabled) {
    return pollingEnabled != 0 && state.portOpen != 0 && state.sequenceIndex == -1;
}

void ChooseRunnerProfile(StationState& state, IConsoleServices& console, int number) {
    if (state.portOpen == 0) {
        return;
    }
    Start(state, console, ProfileChooseSequence(number));
    state.record.profileNumber = number;
    // Matching lastProfile keeps DecodeRunProgress from queueing a read for this number.
    state.lastProfile = number;
}

void RunRunnerProfile(StationState& state, IConsoleServices& console, std::optional<int> number) {
    if (state.portOpen == 0) {
        return;
    }
    if (state.record.channelOn[kHotAir] != 0) {
        console.ShowMessage(QStringLiteral("running... make sure is closed"), kBusyNoticeSeconds);
        return;
    }
    // With no entry chosen (the station reported a profile the list does not hold) the hot air
    // would run a profile the page cannot show: switch nothing on.
    if (!number) {
        console.ShowMessage(QStringLiteral("no profile selected"), kBusyNoticeSeconds);
        return;
    }
    Start(state, console, ProfileRunSequence(number));
}

void StopRunnerProfile(StationState& state, IConsoleServices& console) {
    if (state.portOpen == 0) {
        return;
    }
    Start(state, console, ProfileStopSequence());
}

RunnerDisplay TakeRunnerDisplay(StationRecord& r) {
    RunnerDisplay d;
    d.profileNumber = QString::number(r.profileNumber);
    // The flag is cleared only when a selection is really given. While the number is still 0 it
    // stays set, so a later call can select the entry: profile 3 then gives index 2.
    if (r.profileNumber >= 1 && r.profileChanged != 0) {
        d.selectIndex = r.profileNumber - 1;
        r.profileChanged = 0;
    }
    d.temperature = QString::number(r.runTemperature);
    d.air = QString::asprintf("%d%%", r.runAir);
    d.totalTime = QString::number(r.profileTotalTime);
    return d;
}
