#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

#include "clock.h"
#include "publish_sink.h"
#include "run_watcher.h"
#include "station_state.h"

// Follows the hot-air profile runs of one 7640 for the gateway and publishes each run's start
// and end, with the verdict, on the station's run topic. Only reads: "C1H" while the hot air
// is on and the running profile "CD2nn" once per heating; the record and its verdict come from
// the console's run watcher, kept in memory.
class RunFollower {
  public:
    using Clock = std::function<QDateTime()>;
    // One exchange with the station: the reply payload in `reply`, or a negative LinkResult.
    using Exchange = std::function<int(const QString& text, QByteArray& reply)>;

    RunFollower(QString topic, int address, IPublishSink& sink, Clock clock);

    // After every status reply ("C10") of the station: follows the run with what it needs to
    // ask next.
    void AfterStatus(const QByteArray& statusReply, const Exchange& exchange);
    // The station went offline or its bus away: a run being followed ends as lost.
    void OnStationLost();

  private:
    class FunctionClock final : public IClock {
      public:
        explicit FunctionClock(Clock clock) : clock_(std::move(clock)) {}
        QDateTime Now() const override { return clock_(); }

      private:
        Clock clock_;
    };

    // Decodes a reply payload into the station state and hands it to the watcher; false when
    // it was not a positive reply to `text`.
    bool Take(const QByteArray& reply);
    bool Ask(const QString& text, const Exchange& exchange);
    void PublishStartOnce();
    void PublishEnd(const RunWriter& run);

    QString topic_;
    int address_;
    IPublishSink& sink_;
    FunctionClock clock_;
    StationState state_;
    RunWatcher watcher_;
    bool heating_ = false;       // the hot air was on at the last status
    bool profileAsked_ = false;  // the running profile was read during this heating
    QDateTime heatingSince_;
    bool startPublished_ = false;
};
