#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ISignalCloseTarget;
class StopSignals;

// While it lives, SIGTERM, SIGINT and SIGHUP close the console through its close guards
// (nothing is asked, nothing keeps the window open) instead of ending the process where it
// stands. Each thing stopped is told as one line, "zr_tool: SIGTERM: profile run stopped; ...".
class ConsoleSignalClose : public QObject {
    Q_OBJECT

  public:
    ConsoleSignalClose(ISignalCloseTarget& console, std::function<void(const QString&)> tell);
    ~ConsoleSignalClose() override;

    // False when the signals could not be watched (they then end the process as usual).
    bool Watching() const;
    // The first signal that came; 0 none. zr_tool then exits with 128 + it.
    int signal() const { return signal_; }

  private:
    void OnSignal(int signal);
    void TryClose();

    ISignalCloseTarget& console_;
    std::function<void(const QString&)> tell_;
    int signal_ = 0;
    bool closed_ = false;
    std::unique_ptr<StopSignals> signals_;
};
