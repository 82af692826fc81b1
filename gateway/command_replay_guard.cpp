/*
 * Decides whether a command id may act, from two containers that change together under lock_: ids_
 * answers whether an id is known, byAge_ holds the same ids in order of arrival so that expired
 * ones leave from the front. Admit and Remember both drop expired ids before they look at the set.
 */
#include "command_replay_guard.h"

namespace {

constexpr qint64 kMsPerHour =
    std::chrono::duration_cast<std::chrono::milliseconds>(CommandReplayGuard::kIdMemory).count();

// One second of the sender's clock ahead of ours is taken as a small skew, not as the future.
constexpr qint64 kAheadSlackMs = 1000;

}  // namespace

void CommandReplayGuard::Forget(const QDateTime& now) {
    // Runs with lock_ already held by the caller. An id exactly one hour old is still known; it
    // goes a millisecond later.
    while (!byAge_.empty() && byAge_.front().first.msecsTo(now) > kMsPerHour) {
        ids_.erase(byAge_.front().second);
        byAge_.pop_front();
    }
}

void CommandReplayGuard::Remember(const QString& id, const QDateTime& now) {
    if (id.isEmpty()) {
        return;
    }
    std::lock_guard lock(lock_);
    Forget(now);
    // A second sighting does not renew the hour: insert reports false, and byAge_ keeps its single
    // entry with the first time.
    if (ids_.size() < kIdLimit && ids_.insert(id).second) {
        byAge_.emplace_back(now, id);
    }
}

QString CommandReplayGuard::Admit(const QString& id, const QDateTime& issued, const QDateTime& now,
                                  std::chrono::seconds maxAge) {
    std::lock_guard lock(lock_);
    Forget(now);
    if (ids_.contains(id)) {
        return QStringLiteral("id %1 was seen within the last hour: a repeated command is not run")
            .arg(id);
    }
    // Positive for the past, negative for a sender's clock ahead of ours. With a window of 30 s,
    // 30000 passes and 30001 is too old; -1000 passes and -1001 is in the future.
    const qint64 age = issued.msecsTo(now);
    const auto clocks = QStringLiteral("the clocks of the sender and the gateway must agree (NTP)");
    if (age > std::chrono::duration_cast<std::chrono::milliseconds>(maxAge).count()) {
        // Still remembered: the same copy coming again is a repeat, whatever the clocks.
        if (ids_.size() < kIdLimit && ids_.insert(id).second) {
            byAge_.emplace_back(now, id);
        }
        return QStringLiteral("issued %1 s ago, older than the %2 s window; not run (%3)")
            .arg(QString::number(static_cast<double>(age) / 1000.0, 'f', 1))
            .arg(maxAge.count())
            .arg(clocks);
    }
    if (age < -kAheadSlackMs) {
        return QStringLiteral("issued %1 s in the future; not run (%2)")
            .arg(QString::number(static_cast<double>(-age) / 1000.0, 'f', 1), clocks);
    }
    if (ids_.size() >= kIdLimit) {
        return QStringLiteral("more than %1 commands within the last hour; not run").arg(kIdLimit);
    }
    ids_.insert(id);
    byAge_.emplace_back(now, id);
    return {};
}
