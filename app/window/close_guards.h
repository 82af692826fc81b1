#pragma once

#include <QStringList>

#include <functional>
#include <vector>

// Why the console window closes: the user asked (a guard may ask back, and may keep the window
// open), or a stop signal came (nothing is asked and nothing keeps it open).
enum class CloseCause { User, Signal };

// What a guard did before the window closes.
struct CloseGuardOutcome {
    bool mayClose = true;
    // One line per thing it stopped, with the state that was left: "profile run stopped; ...".
    QStringList stopped;
};

// Asked before the window closes; stops what its owner has running.
using CloseGuard = std::function<CloseGuardOutcome(CloseCause)>;

// The guards of everything that may be running when the console closes (a settings run, a
// profile run), each added by the part that owns it and asked in the order added.
class CloseGuards {
  public:
    void Add(CloseGuard guard) { guards_.push_back(std::move(guard)); }
    // A user's close ends at the first guard that keeps the window open (those before it have
    // stopped their part). A signal's asks every guard and always closes.
    CloseGuardOutcome Run(CloseCause cause) const;

  private:
    std::vector<CloseGuard> guards_;
};
