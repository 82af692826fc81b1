#include "report_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct ReportWriter::Shared {
    explicit Shared(WriteCall write) : call(std::move(write)) {}

    const WriteCall call;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> report;  // the report in the kernel, or the last one that was
    bool busy = false;            // a write of `report` is in the kernel
    bool hasOutcome = false;      // its outcome has not been taken yet
    int outcome = 0;
    bool quit = false;
};

namespace {

// The outcome as IHidConnection::Write gives it.
int Mapped(int outcome, size_t length) {
    if (outcome >= 0) {
        return std::min(outcome, static_cast<int>(length));
    }
    // The kernel gave up or was interrupted before the device took the report.
    if (outcome == -ETIMEDOUT || outcome == -EAGAIN || outcome == -EINTR) {
        return 0;
    }
    return -1;
}

}  // namespace

ReportWriter::ReportWriter(WriteCall write) : shared_(std::make_shared<Shared>(std::move(write))) {
    // The thread holds the shared part itself, so it may outlive this object.
    thread_ = std::thread([shared = shared_] {
        std::unique_lock lock(shared->lock);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->quit || shared->busy; });
            if (shared->quit) {
                return;
            }
            const std::vector<uint8_t> report = shared->report;
            lock.unlock();
            const int outcome = shared->call(report.data(), report.size());
            lock.lock();
            shared->outcome = outcome;
            shared->hasOutcome = true;
            shared->busy = false;
            shared->changed.notify_all();
        }
    });
}

ReportWriter::~ReportWriter() {
    bool inKernel = false;
    {
        std::lock_guard lock(shared_->lock);
        shared_->quit = true;
        inKernel = shared_->busy;
    }
    shared_->changed.notify_all();
    // Waiting for a write the kernel holds would cost the closing thread the kernel's own
    // time-out; that write ends on its own thread instead, which then sees quit.
    if (inKernel) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool ReportWriter::WaitIdle(int waitMs) {
    std::unique_lock lock(shared_->lock);
    return shared_->changed.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                     [&] { return !shared_->busy; });
}

int ReportWriter::Write(const uint8_t* report, size_t length, int waitMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    std::unique_lock lock(shared_->lock);
    const auto idle = [&] { return !shared_->busy; };
    const bool same =
        std::equal(report, report + length, shared_->report.begin(), shared_->report.end());
    if (!shared_->changed.wait_until(lock, deadline, idle)) {
        return 0;  // an earlier report is still in the kernel; this one was not taken
    }
    if (shared_->hasOutcome && same) {
        shared_->hasOutcome = false;
        return Mapped(shared_->outcome, length);
    }
    // Whatever is left is the outcome of a report its caller gave up on.
    shared_->report.assign(report, report + length);
    shared_->hasOutcome = false;
    shared_->busy = true;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_until(lock, deadline, idle)) {
        return 0;
    }
    shared_->hasOutcome = false;
    return Mapped(shared_->outcome, length);
}

int ReportWriter::Settle(const uint8_t* report, size_t length, int waitMs) {
    std::unique_lock lock(shared_->lock);
    if (!std::equal(report, report + length, shared_->report.begin(), shared_->report.end())) {
        return 0;  // an earlier report was in the kernel; this one never went
    }
    if (!shared_->changed.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                   [&] { return !shared_->busy; })) {
        return -1;
    }
    if (!shared_->hasOutcome) {
        return 0;
    }
    shared_->hasOutcome = false;
    return Mapped(shared_->outcome, length) == static_cast<int>(length) ? 1 : 0;
}
