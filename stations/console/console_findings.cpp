#include "console_findings.h"

#include "console_services.h"

void ApplyReplyFindings(IConsoleServices& console, const ReplyFindings& findings) {
    if (findings.unitChange) {
        console.PostUnitChange(*findings.unitChange);
    }
    for (const StatusSample& s : findings.samples) {
        console.RecordSample(s.ch1, s.ch2, s.ch3);
    }
    for (const ReplyMessage& m : findings.messages) {
        console.ShowMessage(m.text, m.seconds);
    }
}
