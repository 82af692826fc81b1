/*
 * Holds the fixed command sequences behind toolbar buttons and profile actions, and the routine
 * that writes follow-ups into a station's state. The plan functions only build values and send
 * nothing: the caller submits the first command and hands the rest to LoadSequence. Plans depend
 * on the model, since the hot-air model has more pages and each of its toolbar plans starts by
 * switching the hot air off.
 */
#include "command_sequences.h"

#include <algorithm>

#include "command_set.h"
#include "model_table.h"

namespace {

bool IsHotAir(StationModel model) {
    return model == StationModel::Ri7640;
}

}  // namespace

// The same index means different pages: 1 is Profile on the hot-air model and SysSet on the
// others. The model table's pageCount guards the array access, so it must not exceed 5 for hot air
// or 3 otherwise.
std::optional<StationPage> PageAt(StationModel model, int index) {
    static constexpr StationPage kSoldering[] = {StationPage::Text, StationPage::SysSet,
                                                 StationPage::TextSet};
    static constexpr StationPage kHotAir[] = {StationPage::Text, StationPage::Profile,
                                              StationPage::SysSet, StationPage::TextSet,
                                              StationPage::ProfileSet};
    if (index < 0 || index >= SpecOf(model).pageCount) {
        return std::nullopt;
    }
    return IsHotAir(model) ? kHotAir[index] : kSoldering[index];
}

std::optional<ToolbarPlan> ToolbarPlanFor(StationModel model, StationPage page) {
    ToolbarPlan plan;
    if (!IsHotAir(model)) {
        switch (page) {
            case StationPage::Text:
                plan.sequence = {kReadStatus, 1, {kReadShortcuts, kReadLimits}};
                plan.pollOperationPage = true;
                return plan;
            case StationPage::SysSet:
                plan.sequence = {kReadLanguage, 1, {kReadVersion, kReadSerial, kReadLanguage}};
                plan.redrawGridAtEnd = true;
                return plan;
            case StationPage::TextSet:
                plan.sequence = {
                    kReadOffsets,
                    1,
                    {kReadOffsets, kReadShutdownDelays, kReadStandby, kReadShortcuts, kReadLimits}};
                plan.redrawGridAtEnd = true;
                return plan;
            default:
                // The two profile pages end up here, as they have no plan outside the hot-air
                // model.
                return std::nullopt;
        }
    }
    // Off is both the first command and entry 0 of the follow-ups, so it goes out twice before the
    // page's own commands.
    const QString hotAirOff = SwitchCommand(Output::HotAir, false);
    plan.forgetLastProfile = true;
    switch (page) {
        case StationPage::Text:
            plan.sequence = {
                hotAirOff,
                1,
                {hotAirOff, ProfileModeCommand(false), kReadHotAirShortcuts, kReadLimits}};
            plan.scaleCurveTo100 = true;
            plan.pollOperationPage = true;
            return plan;
        case StationPage::Profile:
            plan.sequence = {hotAirOff, 1, {hotAirOff, ProfileModeCommand(true), kReadRunStatus}};
            plan.pollRunnerPage = true;
            return plan;
        case StationPage::SysSet:
            plan.sequence = {hotAirOff, 1, {hotAirOff, kReadLanguage, kReadVersion, kReadSerial}};
            plan.redrawGridAtEnd = true;
            return plan;
        case StationPage::TextSet:
            plan.sequence = {hotAirOff,
                             1,
                             {hotAirOff, ProfileModeCommand(false), kReadOffsets,
                              kReadHotAirShortcuts, kReadTimingWork, kReadLimits}};
            return plan;
        case StationPage::ProfileSet:
            plan.sequence = {hotAirOff, 1, {hotAirOff, ProfileModeCommand(true)}};
            return plan;
    }
    return std::nullopt;
}

SequencePlan FactoryResetSequence() {
    return {kFactoryReset, ReplyTimeoutSeconds(kFactoryReset), {kReadLanguage}};
}

SequencePlan HotAirShortcutSequence(int temperature, int airPercent) {
    return {SetTemperatureCommand(Channel::HotAir, temperature), 1, {AirFlowCommand(airPercent)}};
}

SequencePlan ProfileChooseSequence(int number) {
    return {ProfileChooseCommand(number),
            1,
            {ProfileReadCommand(number), ProfileChooseCommand(number)}};
}

SequencePlan ProfileRunSequence(std::optional<int> number) {
    const QString on = SwitchCommand(Output::HotAir, true);
    if (!number) {
        // With no number there is no profile to read back, so the plan has no follow-ups.
        return {on, 1, {}};
    }
    return {on, 1, {on, ProfileReadCommand(*number)}};
}

SequencePlan ProfileStopSequence() {
    const QString off = SwitchCommand(Output::HotAir, false);
    return {off, 1, {off}};
}

void LoadSequence(StationState& state, const QStringList& followUps) {
    state.sequenceIndex = -1;
    // One entry is held back for the end mark. Follow-ups beyond the remaining room are dropped
    // without notice; four that fit take entries 0 to 3, with the end mark in entry 4.
    const qsizetype room = static_cast<qsizetype>(state.commandSequence.size()) - 1;
    const qsizetype count = std::min(followUps.size(), room);
    for (qsizetype i = 0; i < count; ++i) {
        state.commandSequence[i] = followUps[i];
    }
    state.commandSequence[count] = kSequenceEnd;
    state.sequenceIndex = 0;
}
