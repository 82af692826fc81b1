#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <map>

// How many commands a bus takes in: a bounded queue per bus, so that a flood cannot hold up
// the status of every station on it, and per station a burst followed by a steady rate.
struct AdmissionLimits {
    size_t queueLimit = 8;                   // commands waiting on one bus
    int burst = 4;                           // commands one station may get at once
    std::chrono::milliseconds refill{1000};  // then one more per this
};

// Not thread-safe: the poller calls it under its queue's lock.
class CommandAdmission {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit CommandAdmission(AdmissionLimits limits = {});

    // Empty when the command for `address` may join a queue that holds `queued` commands now;
    // otherwise why it may not. Only an admitted command counts against the station's rate.
    QString Admit(int address, size_t queued, TimePoint now);

  private:
    struct Bucket {
        double tokens = 0;
        TimePoint last;
    };

    AdmissionLimits limits_;
    std::map<int, Bucket> buckets_;
};
