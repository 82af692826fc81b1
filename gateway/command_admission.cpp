/*
 * Applies the bus-wide queue limit first, then a token bucket per station address, which starts
 * full.
 */
#include "command_admission.h"

#include <algorithm>

CommandAdmission::CommandAdmission(AdmissionLimits limits) : limits_(limits) {}

QString CommandAdmission::Admit(int address, size_t queued, TimePoint now) {
    if (queued >= limits_.queueLimit) {
        return QStringLiteral("the bus's command queue is full (%1 waiting); not sent").arg(queued);
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{double(limits_.burst), now});
    Bucket& b = it->second;
    // Refills are fractional: at 1000 ms per token, 250 ms adds 0.25. A refused command keeps that
    // gain, since tokens and last are both updated before the test.
    const double refills =
        std::chrono::duration<double>(now - b.last) / std::chrono::duration<double>(limits_.refill);
    b.tokens = std::min<double>(limits_.burst, b.tokens + std::max(0.0, refills));
    b.last = now;
    if (b.tokens < 1.0) {
        return QStringLiteral(
                   "too many commands for this station (%1 at once, then one per %2 ms); "
                   "not sent")
            .arg(limits_.burst)
            .arg(limits_.refill.count());
    }
    b.tokens -= 1.0;
    return {};
}
