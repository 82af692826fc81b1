#pragma once

#include <QStringList>

#include <optional>

// What a stop signal asks of the console window: every close guard's stop without asking, then
// the close steps. The window implements it; the signal watcher needs nothing else of it.
class ISignalCloseTarget {
  public:
    virtual ~ISignalCloseTarget() = default;

    // The lines of what was stopped and the state left; nullopt while a close is already under
    // way, to be tried again after it.
    virtual std::optional<QStringList> StopForSignal() = 0;
    // The close steps, with the signal's exit status (128 + signal) should the worker not end.
    virtual void CloseAfterSignal(int signal) = 0;
};
