#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "exchange_record.h"

// Health of one station address, as counted from its exchanges.
struct StationHealth {
    int address = 0;
    int exchanges = 0;
    int answered = 0;
    int timeouts = 0;
    int crcErrors = 0;
    int naks = 0;
    int busy = 0;
    int refused = 0;                 // answered with the station's refusal ('N')
    int staleReplies = 0;            // replies to an earlier request, dropped while another waited
    uint32_t medianRoundTripUs = 0;  // of the answered exchanges still remembered
    uint32_t worstRoundTripUs = 0;
    int64_t lastSeenMs = 0;  // wall clock of the last answered exchange; 0 never
};

// The last `capacity` exchanges of every interface, and the health of each address. Appending is
// a short-locked copy into a ring that never grows, so the link worker is not held up; the
// window reads copies.
class TrafficLog final : public IExchangeObserver {
  public:
    static constexpr int kDefaultCapacity = 10000;
    // Round-trip times kept per address for the median.
    static constexpr int kRoundTripsKept = 255;

    explicit TrafficLog(int capacity = kDefaultCapacity);

    void OnExchange(const ExchangeRecord& record) override;

    struct Entry {
        uint64_t sequence = 0;  // 1, 2, ... in order of arrival
        ExchangeRecord record;
    };
    // Entries after `sequence` still in the ring, oldest first; the cost is that of the entries
    // returned, not of the ring.
    std::vector<Entry> Since(uint64_t sequence) const;
    // Every address that had an exchange, in address order.
    std::vector<StationHealth> Health() const;
    // The addresses whose counts changed after `sequence`, in address order.
    std::vector<StationHealth> HealthSince(uint64_t sequence) const;
    void Clear();

    int capacity() const { return capacity_; }
    uint64_t lastSequence() const;

  private:
    struct Counters {
        StationHealth health;
        uint64_t changedAt = 0;  // sequence of the last exchange counted
        std::array<uint32_t, kRoundTripsKept> roundTrips{};
        int roundTripCount = 0;
        int roundTripNext = 0;
    };

    const int capacity_;
    mutable std::mutex lock_;
    std::vector<Entry> ring_;  // reserved once; overwritten from the start when full
    size_t next_ = 0;
    uint64_t sequence_ = 0;
    std::array<Counters, 256> counters_{};
};
