#include "profile_runner.h"

#include "command_sequences.h"
#include "command_set.h"
#include "console_services.h"
#include "station_state.h"

namespace {

constexpr int kBusyNoticeSeconds = 2;
constexpr int kHotAir = 2;  // record index of the hot-air channel

RunnerPress Start(StationState& state, const SequencePlan& plan) {
    if (!plan.followUps.isEmpty()) {
        LoadSequence(state, plan.followUps);
    }
    return {plan.first, plan.firstTimeout, std::nullopt};
}

RunnerPress Notice(const QString& text) {
    return {std::nullopt, 1, ReplyMessage{text, kBusyNoticeSeconds}};
}

void Apply(IConsoleServices& console, const RunnerPress& press) {
    if (press.command) {
        console.SubmitCommand(*press.command, press.timeoutSeconds);
    }
    if (press.notice) {
        console.ShowMessage(press.notice->text, press.notice->seconds);
    }
}

}  // namespace

bool RunnerPollDue(const StationState& state, int pollingEnabled) {
    return pollingEnabled != 0 && state.portOpen != 0 && state.sequenceIndex == -1;
}

RunnerPress PressChooseProfile(StationState& state, int number) {
    if (state.portOpen == 0) {
        return {};
    }
    RunnerPress press = Start(state, ProfileChooseSequence(number));
    state.record.profileNumber = number;
    state.lastProfile = number;
    return press;
}

RunnerPress PressRunProfile(StationState& state, std::optional<int> number) {
    if (state.portOpen == 0) {
        return {};
    }
    if (state.record.channelOn[kHotAir] != 0) {
        return Notice(QStringLiteral("running... make sure is closed"));
    }
    // With no entry chosen (the station reported a profile the list does not hold) the hot air
    // would run a profile the page cannot show: switch nothing on.
    if (!number) {
        return Notice(QStringLiteral("no profile selected"));
    }
    return Start(state, ProfileRunSequence(number));
}

RunnerPress PressStopProfile(StationState& state) {
    if (state.portOpen == 0) {
        return {};
    }
    return Start(state, ProfileStopSequence());
}

void ChooseRunnerProfile(StationState& state, IConsoleServices& console, int number) {
    Apply(console, PressChooseProfile(state, number));
}

void RunRunnerProfile(StationState& state, IConsoleServices& console, std::optional<int> number) {
    Apply(console, PressRunProfile(state, number));
}

void StopRunnerProfile(StationState& state, IConsoleServices& console) {
    Apply(console, PressStopProfile(state));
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
