/*
 * Asks the guards in order and merges their reports into one outcome.
 */
#include "close_guards.h"

CloseGuardOutcome CloseGuards::Run(CloseCause cause) const {
    CloseGuardOutcome all;
    for (const CloseGuard& guard : guards_) {
        const CloseGuardOutcome one = guard(cause);
        // Added before the veto check, so the refusing guard's own lines are reported too.
        all.stopped += one.stopped;
        if (!one.mayClose && cause == CloseCause::User) {
            all.mayClose = false;
            return all;
        }
    }
    return all;
}
