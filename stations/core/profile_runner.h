#pragma once

#include <QString>

#include <optional>

#include "reply_findings.h"

class IConsoleServices;
struct StationRecord;
struct StationState;

// Timer 1 of the profile runner: a run status query is due while the page polls, the port is
// open and no sequence is pending.
bool RunnerPollDue(const StationState& state, int pollingEnabled);

// What one press of the runner does: the command to send now (its follow-ups are loaded into
// the state's sequence), or a notice when it sends nothing. Both empty while the port is closed.
struct RunnerPress {
    std::optional<QString> command;
    int timeoutSeconds = 1;
    std::optional<ReplyMessage> notice;
};
RunnerPress PressChooseProfile(StationState& state, int number);
RunnerPress PressRunProfile(StationState& state, std::optional<int> number);
RunnerPress PressStopProfile(StationState& state);

// The presses below, sent and shown through the console.
// The runner's list chose profile `number`: CD1 now, then CD2 and CD1 as each is acknowledged.
// The profile counts as drawn, so its run status does not read it once more.
void ChooseRunnerProfile(StationState& state, IConsoleServices& console, int number);

// "Run": refused with a notice while the hot air works or no profile is chosen; else C23 now,
// then C23 and the profile's read as follow-ups.
void RunRunnerProfile(StationState& state, IConsoleServices& console, std::optional<int> number);

// "Stop": C33 now and once more as a follow-up.
void StopRunnerProfile(StationState& state, IConsoleServices& console);

// What the runner shows. Taking it clears profileChanged when the list is to follow the
// station's profile.
struct RunnerDisplay {
    QString profileNumber;
    int selectIndex = -1;  // list entry to select, maybe beyond the list; -1 leaves it alone
    QString temperature;
    QString air;
    QString totalTime;
};
RunnerDisplay TakeRunnerDisplay(StationRecord& record);
