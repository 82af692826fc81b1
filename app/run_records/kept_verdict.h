#pragma once

#include "run_record.h"
#include "run_verdict.h"

// The verdict a kept record carries: the run's own verdict, but never a pass over lost
// evidence. A record with faults (a file not written or not readable back) says "record
// incomplete"; a run that someone ended says who and why.
RunVerdict JudgeKeptRun(const RunRecord& record);
