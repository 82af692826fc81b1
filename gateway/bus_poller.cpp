/*
 * Polls the stations of one bus in turn on a thread of its own and publishes their status,
 * counters, availability and command results. Other threads hand in commands through a queue; the
 * poll thread takes them out before each station and while it waits for the next round, so
 * commands and polls never overlap on the line. Requests go through Exchange, and the replies feed
 * the station's rules, by which later commands are judged. lock_ guards the queue, the drop flags
 * and the round figures. The stations' own state is used without it, because after construction
 * the poll thread alone touches it.
 */
#include "bus_poller.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

#include "command_gate.h"
#include "command_result.h"
#include "command_set.h"
#include "command_text.h"
#include "gateway_topics.h"
#include "link_failure_text.h"
#include "link_result.h"
#include "log_text.h"
#include "matched_exchange.h"
#include "poll_backoff.h"
#include "reply_tables.h"
#include "station_status.h"

BusPoller::BusPoller(const BusConfig& bus, const GatewayConfig& config, IBusLink& link,
                     IPublishSink& sink, LogSink log, Clock clock)
    : bus_(bus),
      prefix_(config.broker.topicPrefix),
      commands_(config.commands),
      intervalMs_(config.intervalMs),
      timeoutSeconds_(config.timeoutSeconds),
      offlineAfter_(config.offlineAfter),
      ceilingRounds_(BackoffCeilingRounds(config.intervalMs)),
      link_(link),
      sink_(sink),
      log_(std::move(log)),
      clock_(std::move(clock)) {
    // The followers get the member clock_, since the parameter clock has already been moved from
    // here.
    for (const StationConfig& s : bus.stations) {
        Station station;
        station.config = s;
        if (s.model == StationModel::Ri7640) {
            station.run = std::make_unique<RunFollower>(RunTopic(prefix_, bus_.name, s.address),
                                                        s.address, sink_, clock_);
        }
        stations_.push_back(std::move(station));
    }
}

BusPoller::~BusPoller() {
    // Destroying a joinable std::thread ends the process, and the thread uses the members until it
    // is joined.
    Stop();
}

// stop_ is cleared before the thread exists, or Run could see an old stop and leave at once. A
// poller that is still running must be stopped first: assigning over a joinable thread terminates
// the process.
void BusPoller::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

// Asks without waiting: an exchange under way still runs to its end. stop_ is set under the lock
// so that WaitUntil cannot miss the notification between testing its condition and going to sleep.
void BusPoller::RequestStop() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
}

// Can be called again after the thread has been joined, but not from the poll thread, which cannot
// join itself.
void BusPoller::Stop() {
    RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Refusals are logged and published on the caller's thread, after the lock is released, so a slow
// sink does not hold up the poll thread. log_ and sink_ are therefore used from more than one
// thread.
void BusPoller::QueueCommand(int address, const QString& text, const QString& id) {
    QString refused;
    {
        std::lock_guard lock(lock_);
        if (dropping_) {
            refused = NotRunText(reloading_);
        } else {
            // An empty text means admitted. The size is read and the command added under the same
            // lock, so two callers are not judged by the same queue size.
            refused = admission_.Admit(address, queue_.size(), std::chrono::steady_clock::now());
        }
        if (refused.isEmpty()) {
            queue_.push_back({address, text, id});
        }
    }
    if (!refused.isEmpty()) {
        log_(QStringLiteral("command refused for %1/%2: %3: %4")
                 .arg(bus_.name)
                 .arg(address)
                 .arg(EscapeForLog(text), refused));
        PublishResult({address, text, id}, text, false, refused);
        return;
    }
    wake_.notify_all();
}

// Emptying the queue and setting dropping_ happen under one lock, so a command is either in the
// batch answered here or refused by QueueCommand, and none goes without a result. A command the
// poll thread has already taken out runs on and publishes its own.
void BusPoller::DropQueued(bool reloading) {
    std::deque<Command> left;
    {
        std::lock_guard lock(lock_);
        left.swap(queue_);
        dropping_ = true;
        reloading_ = reloading;
    }
    for (const Command& c : left) {
        log_(QStringLiteral("command for %1/%2 not run: %3: the gateway is %4")
                 .arg(bus_.name)
                 .arg(c.address)
                 .arg(EscapeForLog(c.text),
                      reloading ? QStringLiteral("reloading") : QStringLiteral("stopping")));
        PublishResult(c, c.text, false, NotRunText(reloading));
    }
}

std::vector<QString> BusPoller::AvailabilityTopics() const {
    std::vector<QString> topics;
    for (const StationConfig& s : bus_.stations) {
        topics.push_back(AvailabilityTopic(prefix_, bus_.name, s.address));
    }
    return topics;
}

// Can be called while rounds run. The silent count is that of the last recorded round, while the
// queue size is current.
BusMetrics BusPoller::Metrics() const {
    BusMetrics m;
    m.name = bus_.name;
    std::lock_guard lock(lock_);
    m.rounds = roundStats_;
    m.commandQueue = queue_.size();
    m.silentStations = silentStations_;
    return m;
}

// With offlineAfter_ at 3, stations with 0, 2 and 3 failures in a row give a silent count of 1. A
// station published offline on its very first failure is not counted until it reaches the limit.
void BusPoller::RecordRound(std::chrono::steady_clock::duration took) {
    int silent = 0;
    for (const Station& s : stations_) {
        silent += s.failuresInRow >= offlineAfter_ ? 1 : 0;
    }
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::lock_guard lock(lock_);
    roundStats_.Record(ms, intervalMs_);
    silentStations_ = silent;
}

// False means stop. True means the time has come or a command is queued, so the caller has to look
// at the clock to tell which.
bool BusPoller::WaitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(lock_);
    wake_.wait_until(lock, until, [this] { return stop_ || !queue_.empty(); });
    return !stop_;
}

void BusPoller::Run() {
    using std::chrono::steady_clock;
    // Due times are counted from the previous due time, not from the end of the round: at 1000 ms,
    // a round that takes 300 ms is followed by a wait of 700 ms.
    auto next = steady_clock::now();
    while (!stop_) {
        next += std::chrono::milliseconds(intervalMs_);
        if (!link_.IsOpen()) {
            if (busUp_) {
                // The gateway, which reopens the line, logs that it is gone.
                for (Station& s : stations_) {
                    // This also tells the run followers. Failure counts and rounds still to skip
                    // are kept for when the line is back.
                    SetAvailability(s, false);
                }
                busUp_ = false;
            }
        } else {
            busUp_ = true;
            const auto roundStart = steady_clock::now();
            for (Station& s : stations_) {
                // Running commands before each station means they wait for one station's poll at
                // most, not for a whole round. They take time themselves, hence the fresh look at
                // stop_ and the link afterwards.
                RunCommands();
                if (stop_ || !link_.IsOpen()) {
                    break;
                }
                // A silent station sits out rounds; it stays offline meanwhile.
                if (s.skipRounds > 0) {
                    --s.skipRounds;
                    continue;
                }
                PollStation(s);
            }
            if (!stop_) {
                // A round cut short by a stop stays out of the figures; one cut short by a closed
                // link is counted.
                RecordRound(steady_clock::now() - roundStart);
            }
        }
        // Called once, on this thread, after the first pass even if the line was closed, then
        // cleared.
        if (firstRound_) {
            firstRound_();
            firstRound_ = nullptr;
        }
        // A round that overran starts the next one at once, without piling up rounds.
        if (next < steady_clock::now()) {
            // At 1000 ms, a round started at 0 that ends at 2500 moves next from 1000 to 2500; the
            // one after it is due at 3500.
            next = steady_clock::now();
        }
        // A command wakes the wait early, and waiting then resumes for the same due time, so
        // commands do not shift the rounds. They are taken with the line closed too, and so still
        // get a result.
        while (WaitUntil(next)) {
            if (steady_clock::now() >= next) {
                break;
            }
            RunCommands();
        }
    }
}

// Sends the address byte followed by the text: C10 for address 1 goes out as 01 43 31 30. Returns
// a negative link result and leaves the reply untouched on failure; otherwise the reply holds the
// payload from its address byte on. The copy relies on kCommandTextMax plus one fitting in
// LINK_PAYLOAD_MAX.
int BusPoller::Exchange(int address, const QString& text, QByteArray& reply) {
    std::array<uint8_t, LINK_PAYLOAD_MAX> payload{};
    payload[0] = static_cast<uint8_t>(address);
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() > kCommandTextMax) {
        return link_result::kLengthError;  // refused whole: a cut command is another command
    }
    const int n = static_cast<int>(bytes.size());
    std::copy_n(bytes.constData(), n, payload.begin() + 1);
    // The longer time wins, so a short configured timeout does not cut off a command that needs
    // more: 2 configured and 10 needed gives 10.
    const int timeout = std::max(timeoutSeconds_, ReplyTimeoutSeconds(text));
    std::array<uint8_t, LINK_PAYLOAD_MAX> buffer{};
    // Only the reply that answers this request counts: a late one of another station's (or
    // another command's) is dropped on the way.
    const ExchangeOutcome outcome =
        RunMatchedExchange(link_.Transport(), bus_.kind, payload.data(), n + 1, timeout, timeout,
                           ExchangeRecord::Origin::Single, observer_.load(), buffer.data());
    if (outcome.staleFrames > 0) {
        log_(
            QStringLiteral("%1/%2: %3 dropped %4 stale reply frame(s) meant for an earlier request")
                .arg(bus_.name)
                .arg(address)
                .arg(EscapeForLog(text))
                .arg(outcome.staleFrames));
    }
    if (outcome.result >= 0) {
        reply = QByteArray(reinterpret_cast<const char*>(buffer.data()), outcome.length);
    }
    return outcome.result;
}

// A link failure, a refusal and a reply that does not decode as a status all count as one failure.
// Only a decoded status resets the row of failures.
void BusPoller::PollStation(Station& station) {
    const int address = station.config.address;
    QByteArray reply;
    const int r = Exchange(address, kReadStatus, reply);
    StatusDecode decoded;
    if (r >= 0) {
        decoded =
            DecodeStatusPayload(station.config, reinterpret_cast<const uint8_t*>(reply.constData()),
                                static_cast<int>(reply.size()));
    }
    if (r < 0 || decoded.kind != StatusDecode::Kind::Status) {
        ++station.failed;
        ++station.failuresInRow;
        // Unknown until now counts as offline at once: a retained "online" left by an earlier
        // run must not stand for this one.
        if ((station.failuresInRow >= offlineAfter_ || station.availability < 0) &&
            station.availability != 0) {
            // availability is -1 while unknown, 0 offline and 1 online. With offlineAfter_ at 3,
            // an online station gets here at its third failure and an unknown one at its first;
            // once it is 0, further failures are not logged.
            log_(QStringLiteral("%1/%2 does not answer: %3")
                     .arg(bus_.name)
                     .arg(address)
                     .arg(r < 0 ? ReadFailText(r) : EscapeForLog(decoded.message)));
            SetAvailability(station, false);
        }
        station.skipRounds = RoundsToSkip(station.failuresInRow, offlineAfter_, ceilingRounds_);
        PublishCounters(station);
        return;
    }
    ++station.answered;
    station.failuresInRow = 0;
    // A first contact comes from -1, not 0, and is not logged as a return.
    if (station.availability == 0) {
        log_(QStringLiteral("%1/%2 answers again").arg(bus_.name).arg(address));
    }
    Follow(station, reply);
    const QDateTime now = clock_();
    for (const ChannelStatus& channel : decoded.status.channels) {
        sink_.Publish(StatusTopic(prefix_, bus_.name, address, channel.channel),
                      ChannelStatusJson(decoded.status, channel, now), Delivery::Latest);
    }
    // Online goes out after the statuses, so the sink already has fresh values when a station
    // comes back.
    SetAvailability(station, true);
    PublishCounters(station);
    if (station.run) {
        // The follower's extra reads come last and go straight through Exchange, so their failures
        // change neither the counters nor the availability.
        station.run->AfterStatus(reply, [this, address](const QString& text, QByteArray& out) {
            return Exchange(address, text, out);
        });
    }
}

// Publishes changes only. The follower hears of the loss first, so anything it publishes about the
// run precedes the offline message.
void BusPoller::SetAvailability(Station& station, bool online) {
    const int value = online ? 1 : 0;
    if (station.availability == value) {
        return;
    }
    station.availability = value;
    if (!online && station.run) {
        station.run->OnStationLost();
    }
    sink_.Publish(AvailabilityTopic(prefix_, bus_.name, station.config.address),
                  (online ? kOnline : kOffline).toUtf8(), Delivery::State);
}

// Both numbers count status polls; commands and run reads are not in them.
void BusPoller::PublishCounters(const Station& station) {
    QJsonObject o;
    o[QStringLiteral("answered")] = station.answered;
    o[QStringLiteral("failed")] = station.failed;
    sink_.Publish(CountersTopic(prefix_, bus_.name, station.config.address),
                  QJsonDocument(o).toJson(QJsonDocument::Compact), Delivery::Latest);
}

// The lock is released before the command runs, so callers can queue more during the exchange, and
// those are run here as well. After a stop the rest stays in the queue for DropQueued.
void BusPoller::RunCommands() {
    for (;;) {
        Command command;
        {
            std::lock_guard lock(lock_);
            if (queue_.empty() || stop_) {
                return;
            }
            command = queue_.front();
            queue_.pop_front();
        }
        RunCommand(command);
    }
}

// accepted tells whether the gateway let the command through, not whether the station carried it
// out: a timeout is published as accepted, with the failure in the text.
void BusPoller::PublishResult(const Command& command, const QString& sent, bool accepted,
                              const QString& text) {
    CommandResult result;
    result.id = command.id;
    result.requested = command.text;
    result.command = sent;
    result.accepted = accepted;
    result.text = text;
    result.time = clock_();
    sink_.Publish(CommandResultTopic(commands_.topic, bus_.name, command.address),
                  CommandResultJson(result), Delivery::Event);
}

void BusPoller::Follow(Station& station, const QByteArray& reply) {
    FollowReply(station.config.model, station.rules,
                reinterpret_cast<const uint8_t*>(reply.constData()),
                static_cast<int>(reply.size()));
}

// Returns an empty text once the limits are in the station's rules, otherwise the reason. Byte 0
// of the reply is the address, byte 1 is P or N, and the group and command follow.
QString BusPoller::ReadLimits(Station& station) {
    QByteArray reply;
    const int r = Exchange(station.config.address, QStringLiteral("C1J"), reply);
    if (r < 0) {
        return ReadFailText(r, link_.Transport().RequestMayStillArrive());
    }
    // Tested before the echo below, which an N reply would also fail, losing the station's reason.
    // Missing error bytes are passed as zero.
    if (reply.size() > 1 && reply.at(1) == 'N') {
        return QStringLiteral("refused by the station: ") +
               ReplyErrorText(station.config.model, reply.size() > 4 ? reply.at(4) : '\0',
                              reply.size() > 5 ? reply.at(5) : '\0');
    }
    if (reply.size() < 4 || reply.at(1) != 'P' || reply.at(2) != '1' || reply.at(3) != 'J') {
        return QStringLiteral("a reply to another command");
    }
    Follow(station, reply);
    return {};
}

// Runs on the poll thread, and each way out publishes exactly one result.
void BusPoller::RunCommand(const Command& command) {
    const QString where = QStringLiteral("%1/%2").arg(bus_.name).arg(command.address);
    Station* station = nullptr;
    for (Station& s : stations_) {
        if (s.config.address == command.address) {
            station = &s;
        }
    }
    if (station == nullptr) {
        log_(QStringLiteral("command refused for %1: no such station").arg(where));
        PublishResult(command, command.text, false, QStringLiteral("no such station"));
        return;
    }
    GateDecision gate =
        CheckGatewayCommand(commands_, station->config.model, station->rules, command.text);
    // The first check spares the line a read for commands that are refused anyway; the second
    // judges by the limits just read. If the read fails the command is refused, not judged by
    // older limits.
    if (gate.accepted && UsesStationLimits(command.text)) {
        // The limits can be changed at the station at any time: read them right before use.
        const QString failure = ReadLimits(*station);
        if (failure.isEmpty()) {
            gate =
                CheckGatewayCommand(commands_, station->config.model, station->rules, command.text);
        } else {
            gate = {false, {}, QStringLiteral("cannot read the station's limits: ") + failure};
        }
    }
    if (!gate.accepted) {
        log_(QStringLiteral("command refused for %1: %2: %3")
                 .arg(where, EscapeForLog(command.text), EscapeForLog(gate.reason)));
        PublishResult(command, command.text, false, gate.reason);
        return;
    }
    log_(QStringLiteral("command accepted for %1: %2%3")
             .arg(where, EscapeForLog(command.text),
                  gate.text == command.text.trimmed()
                      ? QString()
                      : QStringLiteral(" (sent as %1)").arg(gate.text)));
    QByteArray reply;
    const int r = Exchange(command.address, gate.text, reply);
    QString outcome;
    if (r >= 0) {
        // Any reply gets here, an N included, since a refusal also shows that the station is
        // there. The row of failures stays until a status poll succeeds.
        Follow(*station, reply);  // a unit switched by this command counts for the next one
        station->skipRounds = 0;  // it answers again: its status at the next round
    }
    if (r < 0) {
        // A USB report the kernel still holds may yet switch the station: not a plain failure.
        outcome = ReadFailText(r, link_.Transport().RequestMayStillArrive());
    } else if (reply.size() > 1 && reply.at(1) == 'N') {
        outcome = QStringLiteral("refused by the station: ") +
                  ReplyErrorText(station->config.model, reply.size() > 4 ? reply.at(4) : '\0',
                                 reply.size() > 5 ? reply.at(5) : '\0');
    } else {
        outcome = QStringLiteral("done");
    }
    log_(QStringLiteral("command %1 for %2: %3").arg(gate.text, where, EscapeForLog(outcome)));
    PublishResult(command, gate.text, true, outcome);
}
