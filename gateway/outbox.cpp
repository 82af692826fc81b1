/*
 * Holds what waits for the broker behind one mutex, in two forms. Events sit whole in their own
 * deque, while a retained topic keeps its value in a map and only its name waits in one of two
 * queues, chosen by kind. The value is therefore read when the topic is taken, not when it was
 * queued. An entry's pending flag is true just while its name is queued, and map entries are never
 * erased, so a queued name can always be looked up.
 */
#include "outbox.h"

Outbox::Outbox(size_t eventLimit) : eventLimit_(eventLimit) {}

// The caller already holds the lock, which cannot be taken twice. The entry's delivery must be set
// before the call, since it picks the queue.
void Outbox::MarkPendingLocked(const QString& topic, Entry& entry) {
    if (entry.pending) {
        return;
    }
    entry.pending = true;
    (entry.delivery == Delivery::State ? pendingStates_ : pendingLatest_).push_back(topic);
}

void Outbox::Put(const QString& topic, const QByteArray& payload, Delivery delivery) {
    std::lock_guard lock(lock_);
    if (closed_) {
        return;
    }
    if (delivery == Delivery::Event) {
        // With a limit of 3 and a, b, c waiting, d pushes out a and leaves b, c, d.
        if (events_.size() >= eventLimit_) {
            events_.pop_front();
            ++droppedEvents_;
        }
        events_.push_back({topic, payload, delivery});
        return;
    }
    auto [it, added] = retained_.try_emplace(topic);
    Entry& entry = it->second;
    // A=1 followed by A=2 before a take counts one superseded value; A keeps its place in the
    // queue and goes out once, as 2.
    if (!added && entry.pending) {
        ++superseded_;
        if (entry.delivery != delivery) {
            // A topic keeps one kind; should it change, the queue it waits in follows.
            auto& from = entry.delivery == Delivery::State ? pendingStates_ : pendingLatest_;
            std::erase(from, topic);
            // Without this reset MarkPendingLocked would return early and the topic would wait in
            // no queue.
            entry.pending = false;
        }
    }
    entry.payload = payload;
    entry.delivery = delivery;
    MarkPendingLocked(topic, entry);
}

std::optional<OutgoingMessage> Outbox::Take(bool confirmed, bool latest) {
    std::lock_guard lock(lock_);
    if (closed_) {
        return std::nullopt;
    }
    if (confirmed && !events_.empty()) {
        OutgoingMessage m = std::move(events_.front());
        events_.pop_front();
        return m;
    }
    for (auto* queue : {&pendingStates_, &pendingLatest_}) {
        if ((queue == &pendingStates_ ? confirmed : latest) && !queue->empty()) {
            const QString topic = queue->front();
            queue->pop_front();
            Entry& entry = retained_.at(topic);
            // The payload stays in the map for a later republish; only the flag is cleared, so
            // that the next Put queues the topic again.
            entry.pending = false;
            return OutgoingMessage{topic, entry.payload, entry.delivery};
        }
    }
    return std::nullopt;
}

void Outbox::MarkAllPending() {
    std::lock_guard lock(lock_);
    // States first: a dashboard learns who is there before it learns the values.
    for (auto& [topic, entry] : retained_) {
        if (entry.delivery == Delivery::State) {
            MarkPendingLocked(topic, entry);
        }
    }
    for (auto& [topic, entry] : retained_) {
        MarkPendingLocked(topic, entry);
    }
}

void Outbox::MarkStatesPending() {
    std::lock_guard lock(lock_);
    for (auto& [topic, entry] : retained_) {
        if (entry.delivery == Delivery::State) {
            MarkPendingLocked(topic, entry);
        }
    }
}

void Outbox::PutBack(const std::vector<OutgoingMessage>& events) {
    std::lock_guard lock(lock_);
    // Walking backwards keeps the order: e1, e2 put back before a waiting e3 give e1, e2, e3. With
    // a limit of 2, e1 is then dropped as the oldest.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        events_.push_front(*it);
    }
    while (events_.size() > eventLimit_) {
        events_.pop_front();
        ++droppedEvents_;
    }
}

std::optional<OutgoingMessage> Outbox::TakeEvent() {
    std::lock_guard lock(lock_);
    if (events_.empty()) {
        return std::nullopt;
    }
    OutgoingMessage m = std::move(events_.front());
    events_.pop_front();
    return m;
}

void Outbox::Close() {
    std::lock_guard lock(lock_);
    // The queues are left as they are, so TakeEvent can still drain the events and Waiting still
    // counts everything.
    closed_ = true;
}

uint64_t Outbox::Superseded() const {
    std::lock_guard lock(lock_);
    return superseded_;
}

uint64_t Outbox::DroppedEvents() const {
    std::lock_guard lock(lock_);
    return droppedEvents_;
}

size_t Outbox::Waiting() const {
    std::lock_guard lock(lock_);
    return events_.size() + pendingStates_.size() + pendingLatest_.size();
}
