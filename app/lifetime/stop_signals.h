#pragma once

#include <QString>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

// While it lives, the watched signals do not end the process: each one is handed to `onSignal`
// from the event loop, in the order they came. The handler only writes the signal's number into
// a pipe that a socket notifier watches. One watcher lives at a time (zr_cli's run, zr_tool's
// window).
class StopSignals {
  public:
    StopSignals(std::initializer_list<int> watched, std::function<void(int)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe could not be made: the signals then keep their usual effect.
    bool Watching() const { return notifier_ != nullptr; }
    bool Received() const { return received_; }

  private:
    static void Handler(int signal);

    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool received_ = false;
};

// "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
QString StopSignalName(int signal);
