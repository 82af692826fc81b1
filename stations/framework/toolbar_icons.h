#pragma once

#include <QIcon>
#include <QString>

#include "command_sequences.h"

inline constexpr int kToolbarIconWidth = 16;
inline constexpr int kToolbarIconHeight = 20;

// A small drawn picture for the toolbar button of that page.
QIcon ToolbarIcon(StationPage page);

// Stem of the object names of a page's toolbar button ("button_" + stem) and action
// ("action_" + stem).
QString ToolbarNameStem(StationPage page);
