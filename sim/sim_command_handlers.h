/*
 * Declares the functions that carry out the station's commands, all with the SimHandler signature
 * so that the command table can hold them as pointers. Each one checks its parameters first, then
 * reads or changes the state behind the context and returns an accepted or refused SimOutcome.
 * DispatchCommand matches the model mask before the call, so a handler here can rely on running
 * only for the models its table row names.
 */
#pragma once

#include "sim_command.h"

// Reset, read-backs and identity.
SimOutcome HandleFactoryReset(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleStatus(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadLanguage(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadOffsets(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadShutdown(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadStandby(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadHotAirShortcuts(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadShortcuts(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadWorkTime(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadRunProgress(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadLimits(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadVersion(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadSerial(SimContext& ctx, const SimCommand& cmd);

// Switches, system settings, locks, flash.
SimOutcome HandleSwitchChannel(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSwitchSuctionGun(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSwitchPen(SimContext& ctx, const SimCommand& cmd);
// The sub-code picks the setting: unit, keypad tone, language or profile mode.
SimOutcome HandleSystemSetting(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleLock(SimContext& ctx, const SimCommand& cmd);
// Checks that no parameters came and accepts; the state stays as it is.
SimOutcome HandleSaveFlash(SimContext& ctx, const SimCommand& cmd);

// Set values and channel parameters.
SimOutcome HandleSetTemperature(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetAirFlow(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetOffset(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetShutdown(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetStandby(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetWorkTime(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetShortcuts(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetHotAirShortcuts(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleSetLimits(SimContext& ctx, const SimCommand& cmd);

// Profiles of the hot-air model.
SimOutcome HandleChooseProfile(SimContext& ctx, const SimCommand& cmd);
SimOutcome HandleReadProfile(SimContext& ctx, const SimCommand& cmd);
// Also ends an active run of the profile it overwrites.
SimOutcome HandleWriteProfile(SimContext& ctx, const SimCommand& cmd);
