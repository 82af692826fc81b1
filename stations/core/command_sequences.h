#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "station_model.h"
#include "station_state.h"

// Pages of a container, as their toolbar buttons name them.
enum class StationPage { Text, SysSet, TextSet, Profile, ProfileSet };

// The page behind toolbar button `index`, or nothing when the model has no such button.
std::optional<StationPage> PageAt(StationModel model, int index);

// A fixed sequence: the first command is submitted at once with its own time-out; the
// follow-ups are written into the container's sequence, closed by "END", each sent with 1 s
// after the previous positive reply. A plan without follow-ups leaves the sequence alone.
struct SequencePlan {
    QString first;
    int firstTimeout = 1;
    QStringList followUps;
};

// What a toolbar button does besides its sequence.
struct ToolbarPlan {
    SequencePlan sequence;
    bool pollOperationPage = false;
    bool pollRunnerPage = false;
    bool redrawGridAtEnd = false;  // also draws the grid at once
    bool scaleCurveTo100 = false;  // SetScale(unit, 100), "set xy error" on failure, then grid
    bool forgetLastProfile = false;
};

std::optional<ToolbarPlan> ToolbarPlanFor(StationModel model, StationPage page);

SequencePlan FactoryResetSequence();
SequencePlan HotAirShortcutSequence(int temperature, int airPercent);
SequencePlan ProfileChooseSequence(int number);
// Without a chosen profile only "C23" is sent.
SequencePlan ProfileRunSequence(std::optional<int> number);
SequencePlan ProfileStopSequence();

// Replaces the pending sequence: index -1, the follow-ups from entry 0 on, "END", index 0.
// Entries behind "END" keep older texts. Never writes past the sequence array.
void LoadSequence(StationState& state, const QStringList& followUps);
