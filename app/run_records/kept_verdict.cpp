/*
 * Overrides what JudgeRun decides: a fault forces a fail and outranks an end cause, which changes
 * only the reason, never `pass`.
 */
#include "kept_verdict.h"

RunVerdict JudgeKeptRun(const RunRecord& record) {
    RunVerdict v = JudgeRun(record);
    if (!record.faults.isEmpty()) {
        v.pass = false;
        v.reason = QStringLiteral("record incomplete: ") + record.faults.join(QStringLiteral("; "));
    } else if (record.end != RunEnd::Completed && !record.endCause.isEmpty()) {
        v.reason = QStringLiteral("the run did not complete: ") + RunEndWords(record);
    }
    return v;
}
