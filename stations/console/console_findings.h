#pragma once

#include "reply_findings.h"

class IConsoleServices;

// Shows and records a reply's findings on the console: the unit change first (the recorder
// takes the sample in the new unit), then the samples, then the messages.
void ApplyReplyFindings(IConsoleServices& console, const ReplyFindings& findings);
