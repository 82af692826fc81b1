#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

// Whether a command may still act: issued within the window, and its id not seen within the
// last hour. Outlives one gateway (a reload keeps it), so a copy that comes again after a
// reconnection or a reload is known. Thread-safe.
class CommandReplayGuard {
  public:
    static constexpr std::chrono::hours kIdMemory{1};
    // Ids kept at most: beyond, commands are refused until older ids are forgotten.
    static constexpr size_t kIdLimit = 100000;

    // Empty when the command may run, and its id is remembered from now on; otherwise why not.
    // `now` is this machine's clock; `maxAge` the window.
    QString Admit(const QString& id, const QDateTime& issued, const QDateTime& now,
                  std::chrono::seconds maxAge);
    // Remembers an id without running its command (one that came retained).
    void Remember(const QString& id, const QDateTime& now);

  private:
    void Forget(const QDateTime& now);

    std::mutex lock_;
    std::set<QString> ids_;
    std::deque<std::pair<QDateTime, QString>> byAge_;
};
