#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// Hands reports to a blocking write on a thread of its own, so that its caller waits only as
// long as it chooses: a hidraw write returns when the device took the report or the kernel gave
// up on it, whatever the exchange's budget or a stop say. A report still in the kernel when its
// caller stopped waiting is not sent twice: offered again, its outcome is taken; another report
// waits until it is through.
class ReportWriter {
  public:
    // Writes one report; returns the bytes written or -errno.
    using WriteCall = std::function<int(const uint8_t*, size_t)>;

    explicit ReportWriter(WriteCall write);
    // A write still in the kernel finishes on its own; its thread ends with it.
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // True once no write is in the kernel, waiting at most waitMs for that.
    bool WaitIdle(int waitMs);
    // One report, waiting at most waitMs for its outcome: the bytes written, 0 when it is not
    // through yet or the kernel gave up on it (offer it again), -1 when the write failed.
    int Write(const uint8_t* report, size_t length, int waitMs);
    // For a report whose Write gave 0: waits at most waitMs for its outcome. 1 when it reached
    // the device, 0 when it did not or was never handed over, -1 when it is still in the kernel.
    int Settle(const uint8_t* report, size_t length, int waitMs);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
