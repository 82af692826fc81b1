#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bus_link.h"
#include "command_admission.h"
#include "exchange_record.h"
#include "gateway_config.h"
#include "gateway_log.h"
#include "gateway_metrics.h"
#include "publish_sink.h"
#include "run_follower.h"
#include "station_rules.h"

// Polls every station of one bus with the status query on a thread of its own, one exchange at
// a time, and publishes what it learns. Commands from the broker wait in a queue and go out
// between two status queries, on the same thread, so that they never interleave an exchange.
class BusPoller {
  public:
    using Clock = std::function<QDateTime()>;

    BusPoller(const BusConfig& bus, const GatewayConfig& config, IBusLink& link, IPublishSink& sink,
              LogSink log, Clock clock);
    ~BusPoller();
    BusPoller(const BusPoller&) = delete;
    BusPoller& operator=(const BusPoller&) = delete;

    // Before Start: called on the poller's thread once its first round is done, when every
    // station of the bus has its availability published.
    void SetFirstRoundHandler(std::function<void()> handler) { firstRound_ = std::move(handler); }
    void Start();
    // Asks the thread to end after its exchange; Stop also waits for it.
    void RequestStop();
    void Stop();
    // Queues a command text for the station at `address` (any thread), or refuses it at once,
    // with its result, beyond the queue's bound or the station's rate. `id`: the command's own,
    // carried into its result.
    void QueueCommand(int address, const QString& text, const QString& id = {});
    // After Stop: every command still queued, and every one that comes from now on, gets its
    // final result, "not run: ...".
    void DropQueued(bool reloading);
    const QString& Name() const { return bus_.name; }
    // Told of every exchange of this bus from now on (stale replies too); nullptr for none.
    // The observer outlives the poller.
    void SetExchangeObserver(IExchangeObserver* observer) { observer_ = observer; }

    // Stations the poller marks offline on a graceful stop.
    std::vector<QString> AvailabilityTopics() const;
    // Its rounds, queue and silent stations now (any thread).
    BusMetrics Metrics() const;

  private:
    struct Station {
        StationConfig config;
        int failuresInRow = 0;
        int availability = -1;  // -1 not yet published, 0 offline, 1 online
        StationRules rules;     // followed through every reply, commands' replies too
        qint64 answered = 0;
        qint64 failed = 0;
        int skipRounds = 0;                // rounds left before a silent station is polled again
        std::unique_ptr<RunFollower> run;  // 7640 only: its profile runs
    };
    struct Command {
        int address = 0;
        QString text;
        QString id;
    };

    void Run();
    void PollStation(Station& station);
    void RunCommands();
    void RunCommand(const Command& command);
    // Reads the station's limits into its rules; the failure, or empty.
    QString ReadLimits(Station& station);
    void Follow(Station& station, const QByteArray& reply);
    // One exchange: the reply payload in `reply`, or a negative LinkResult.
    int Exchange(int address, const QString& text, QByteArray& reply);
    void SetAvailability(Station& station, bool online);
    void PublishCounters(const Station& station);
    void PublishResult(const Command& command, const QString& sent, bool accepted,
                       const QString& text);
    // Waits until `until`, a stop or a queued command; false when stopped.
    bool WaitUntil(std::chrono::steady_clock::time_point until);
    void RecordRound(std::chrono::steady_clock::duration took);

    BusConfig bus_;
    QString prefix_;
    CommandConfig commands_;
    int intervalMs_;
    int timeoutSeconds_;
    int offlineAfter_;
    int ceilingRounds_;
    IBusLink& link_;
    IPublishSink& sink_;
    LogSink log_;
    Clock clock_;
    std::function<void()> firstRound_;
    std::vector<Station> stations_;  // touched by the poll thread only
    bool busUp_ = true;

    std::thread thread_;
    mutable std::mutex lock_;  // guards the queue, stop_'s wake-ups and the round figures
    std::condition_variable wake_;
    std::deque<Command> queue_;
    bool dropping_ = false;  // after DropQueued
    bool reloading_ = false;
    CommandAdmission admission_;
    std::atomic<bool> stop_{false};
    std::atomic<IExchangeObserver*> observer_{nullptr};
    RoundStats roundStats_;
    int silentStations_ = 0;
};
