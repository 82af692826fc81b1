// One exchange through the real link worker with a simulated 3480 in process ("C10", the status
// poll), with the traffic log observing it or not. The simulator costs no I/O, so what the log
// adds to an exchange is as visible here as it can be.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "in_process_transport.h"
#include "link_worker.h"
#include "sim_bus.h"
#include "traffic_log.h"

namespace {

class Rig {
  public:
    explicit Rig(bool monitored) {
        bus_.AddStation(3480, 1);
        worker_ = std::make_unique<LinkWorker>(
            request_, LinkWorker::Transports{&transport_, nullptr, nullptr, nullptr},
            [this](const LinkResultMessage&) {
                std::lock_guard guard(lock_);
                ++done_;
                cv_.notify_one();
            });
        if (monitored) {
            worker_->SetExchangeObserver(&log_);
        }
        worker_->Start();
        std::lock_guard guard(request_.requestLock);
        request_.stationAddress = 1;
        request_.requestBytes = {1, 'C', '1', '0'};
        request_.requestLength = 4;
        request_.timeoutSeconds = 1;
    }
    ~Rig() {
        worker_->RequestStop();
        worker_->Post(WM_LINK_QUIT);
        worker_->WaitForEnd(std::chrono::seconds(5));
    }

    void Exchange() {
        std::unique_lock lock(lock_);
        const long target = done_ + 1;
        lock.unlock();
        worker_->Post(WM_LINK_SINGLE);
        lock.lock();
        cv_.wait(lock, [&] { return done_ >= target; });
    }

  private:
    SimBus bus_;
    InProcessTransport transport_{bus_};
    LinkRequest request_;
    TrafficLog log_;
    std::mutex lock_;
    std::condition_variable cv_;
    long done_ = 0;
    std::unique_ptr<LinkWorker> worker_;
};

void BM_ExchangeMonitorOff(benchmark::State& state) {
    Rig rig(false);
    for (auto _ : state) {
        rig.Exchange();
    }
}

void BM_ExchangeMonitorOn(benchmark::State& state) {
    Rig rig(true);
    for (auto _ : state) {
        rig.Exchange();
    }
}

BENCHMARK(BM_ExchangeMonitorOff)->UseRealTime();
BENCHMARK(BM_ExchangeMonitorOn)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
