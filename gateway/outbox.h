#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "publish_sink.h"

struct OutgoingMessage {
    QString topic;
    QByteArray payload;
    Delivery delivery = Delivery::Latest;
};

// What waits to go to the broker, bounded: the latest value of every retained topic (one entry
// per topic, however often it changes, so a slow broker sees fewer updates, never older ones)
// and a queue of events that drops its oldest beyond `eventLimit`. Put may be called from any
// thread; the broker link takes from it.
class Outbox {
  public:
    explicit Outbox(size_t eventLimit);

    void Put(const QString& topic, const QByteArray& payload, Delivery delivery);
    // The next message to send: events first, then states (those two only with `confirmed`),
    // then the latest values (only with `latest`), each in the order they became pending.
    std::optional<OutgoingMessage> Take(bool confirmed = true, bool latest = true);
    // After a (re)connection: every retained topic is sent again.
    void MarkAllPending();
    // The interval's republish of the states.
    void MarkStatesPending();
    // Events handed out but not confirmed before the link broke go first again.
    void PutBack(const std::vector<OutgoingMessage>& events);
    // From now on nothing is taken in or handed out, but for TakeEvent.
    void Close();
    // The next event, also after Close: the results that still go out before the farewell.
    std::optional<OutgoingMessage> TakeEvent();

    uint64_t Superseded() const;     // values replaced before they were sent
    uint64_t DroppedEvents() const;  // events beyond the bound
    size_t Waiting() const;          // messages pending now

  private:
    struct Entry {
        QByteArray payload;
        Delivery delivery = Delivery::Latest;
        bool pending = false;
    };
    void MarkPendingLocked(const QString& topic, Entry& entry);

    const size_t eventLimit_;
    mutable std::mutex lock_;
    std::map<QString, Entry> retained_;
    std::deque<QString> pendingStates_;
    std::deque<QString> pendingLatest_;
    std::deque<OutgoingMessage> events_;
    bool closed_ = false;
    uint64_t superseded_ = 0;
    uint64_t droppedEvents_ = 0;
};
