#pragma once

#include <QString>

#include <functional>

#include "close_guards.h"

class CSettingsDlg;
class IPrompts;

// The console closing while a settings save, compare or apply runs: a user's close is asked
// first ("settings apply under way, stop it and close?"); then, or on a signal at once, the run
// is interrupted after the command under way and waited for (a 7640 that may be in profile mode
// gets its closing "C33", "C440"), so the run is never dropped with the window. A run that has
// not ended within the wait is told to `reportFailure` (the error log) before the window goes.
CloseGuard SettingsCloseGuard(CSettingsDlg& dialog, IPrompts& prompts,
                              std::function<void(const QString&)> reportFailure);
