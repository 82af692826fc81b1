/*
 * Keeps recent exchanges in a ring and running counts per address, all under one lock. OnExchange
 * gives each record the next sequence number, and readers pass the last number they saw to Since
 * or HealthSince to get only what is newer. The counts cover everything since the last Clear, even
 * exchanges the ring has already overwritten.
 */
#include "traffic_log.h"

#include <algorithm>

#include "traffic_rows.h"

// At least 1, because next_ is taken modulo the capacity.
TrafficLog::TrafficLog(int capacity) : capacity_(std::max(capacity, 1)) {
    ring_.reserve(static_cast<size_t>(capacity_));
}

void TrafficLog::OnExchange(const ExchangeRecord& record) {
    std::lock_guard guard(lock_);
    ++sequence_;
    if (ring_.size() < static_cast<size_t>(capacity_)) {
        ring_.push_back({sequence_, record});
    } else {
        ring_[next_] = {sequence_, record};
    }
    // Also advanced while the ring fills, so it is back at 0, the oldest entry, exactly when the
    // ring becomes full.
    next_ = (next_ + 1) % static_cast<size_t>(capacity_);

    if (record.origin == ExchangeRecord::Origin::Broadcast) {
        return;  // nobody answers a broadcast: it says nothing of a station's health
    }
    Counters& c = counters_[record.address];
    StationHealth& h = c.health;
    // Set for stale replies too, so that HealthSince reports the changed count.
    c.changedAt = sequence_;
    h.address = record.address;
    if (record.stale) {
        ++h.staleReplies;  // not an exchange of its own: it came while another one waited
        return;
    }
    ++h.exchanges;
    if (IsRefusal(record)) {
        ++h.refused;
    }
    switch (record.result) {
        case link_result::kTimeout:
            ++h.timeouts;
            break;
        case link_result::kCrcError:
            ++h.crcErrors;
            break;
        case link_result::kNak:
            ++h.naks;
            break;
        case link_result::kBusy:
            ++h.busy;
            break;
        default:
            break;
    }
    // A refusal has a result of 0 or more, so it counts as answered and its round trip is kept.
    if (record.result >= 0) {
        ++h.answered;
        h.lastSeenMs = record.startedMs;
        h.worstRoundTripUs = std::max(h.worstRoundTripUs, record.roundTripUs);
        c.roundTrips[static_cast<size_t>(c.roundTripNext)] = record.roundTripUs;
        c.roundTripNext = (c.roundTripNext + 1) % kRoundTripsKept;
        c.roundTripCount = std::min(c.roundTripCount + 1, kRoundTripsKept);
    }
}

std::vector<TrafficLog::Entry> TrafficLog::Since(uint64_t sequence) const {
    std::lock_guard guard(lock_);
    std::vector<Entry> entries;
    const size_t count = ring_.size();
    // The ring holds the sequences sequence_ - count + 1 .. sequence_ in order, the oldest at 0
    // until the ring is full and at next_ from then on.
    const uint64_t first = sequence_ - count + 1;
    // Returning here also keeps the unsigned subtraction below from wrapping when the caller's
    // number is ahead of the log.
    if (count == 0 || sequence >= sequence_) {
        return entries;
    }
    const uint64_t from = std::max(sequence + 1, first);
    const size_t oldest = count < static_cast<size_t>(capacity_) ? 0 : next_;
    entries.reserve(static_cast<size_t>(sequence_ - from + 1));
    for (uint64_t s = from; s <= sequence_; ++s) {
        // With capacity 3 and sequences 1 to 5, slots hold 4, 5, 3, first is 3 and oldest is 2;
        // sequence 4 is then at (2 + 1) % 3 = 0.
        entries.push_back(ring_[(oldest + static_cast<size_t>(s - first)) % count]);
    }
    return entries;
}

std::vector<StationHealth> TrafficLog::Health() const {
    return HealthSince(0);
}

std::vector<StationHealth> TrafficLog::HealthSince(uint64_t sequence) const {
    std::vector<StationHealth> rows;
    std::lock_guard guard(lock_);
    for (const Counters& c : counters_) {
        // An address known only from stale replies has no exchanges and is left out.
        if (c.health.exchanges == 0 || c.changedAt <= sequence) {
            continue;
        }
        StationHealth h = c.health;
        if (c.roundTripCount > 0) {
            // A copy, since nth_element reorders its range. Only the filled part is searched, as
            // the unused zeros would pull the median down. An even count gives the upper middle:
            // 10, 20, 30, 40 gives 30.
            std::array<uint32_t, kRoundTripsKept> sorted = c.roundTrips;
            const auto end = sorted.begin() + c.roundTripCount;
            const auto middle = sorted.begin() + c.roundTripCount / 2;
            std::nth_element(sorted.begin(), middle, end);
            h.medianRoundTripUs = *middle;
        }
        rows.push_back(h);
    }
    return rows;
}

// The sequence keeps counting, so numbers held by readers stay valid and new entries still come
// out as newer.
void TrafficLog::Clear() {
    std::lock_guard guard(lock_);
    ring_.clear();
    next_ = 0;
    counters_ = {};
}

uint64_t TrafficLog::lastSequence() const {
    std::lock_guard guard(lock_);
    return sequence_;
}
