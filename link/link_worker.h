#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "exchange_record.h"
#include "link_request.h"
#include "transport.h"

// Request kinds posted to the worker.
enum LinkMessage : int {
    WM_LINK_SINGLE = 1026,
    WM_LINK_RANGE = 1034,
    WM_LINK_DELAYED = 1036,
    WM_LINK_QUIT = 9999,
};

// Result kinds handed back to the console.
enum LinkDoneMessage : int {
    WM_LINK_SINGLE_DONE = 1029,
    WM_LINK_RANGE_STEP = 1035,
    WM_LINK_DELAYED_DONE = 1037,
};

// lParam of WM_LINK_SINGLE_DONE / WM_LINK_DELAYED_DONE.
inline constexpr int kSendFailed = 1;
inline constexpr int kReceiveRan = 2;

struct LinkResultMessage {
    int message = 0;        // LinkDoneMessage
    LinkResult result = 0;  // wParam
    int param = 0;          // lParam: kSendFailed / kReceiveRan, or the address of a range step
};

// The one thread that talks to the stations. One exchange at a time; each result is handed to
// the sink, which returns only once the console has handled it.
class LinkWorker {
  public:
    // Runs on the worker thread and returns when the result has been handled (or abandoned).
    using ResultSink = std::function<void(const LinkResultMessage&)>;
    using Transports = std::array<ITransport*, kTransportKindCount>;  // nullptr: fails with -1

    LinkWorker(LinkRequest& request, Transports transports, ResultSink sink);
    ~LinkWorker();  // requests a stop and joins
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    bool Start();
    // Queues a request kind. For WM_LINK_SINGLE/RANGE/DELAYED the request fields are copied
    // under requestLock now. Returns false when the thread is not running.
    bool Post(int message);
    // Sets the stop flag: the worker ends after the message it is on (an idle worker keeps
    // waiting for one), and a running delay or range pause ends at once.
    void RequestStop();
    // Waits at most `bound` for the thread to end; true when it has ended (and was joined).
    bool WaitForEnd(std::chrono::milliseconds bound);
    bool IsRunning() const { return running_; }

    // Told of every exchange from now on; nullptr for none. The observer outlives the worker.
    void SetExchangeObserver(IExchangeObserver* observer) { observer_ = observer; }

    // Pause between the addresses of a range (100 ms); shortened by tests.
    void SetRangeStepPause(std::chrono::milliseconds pause) { rangeStepPause_ = pause; }

  private:
    struct Queued {
        int message = 0;
        LinkRequestCopy copy;
    };

    void Run();
    void DoSingle(const LinkRequestCopy& copy, int doneMessage);
    // Send and receive of one address; the reply goes to the shared record.
    LinkResult Exchange(const LinkRequestCopy& copy, uint8_t* request, int n, int receiveTimeout,
                        ExchangeRecord::Origin origin, bool* sendFailed);
    void DoDelayed(const LinkRequestCopy& copy);
    void DoRange(const LinkRequestCopy& copy);
    LinkResult Exchange(ITransport& transport, const LinkRequestCopy& copy, uint8_t* request, int n,
                        int receiveTimeout, ExchangeRecord::Origin origin, bool* sendFailed);
    ITransport* TransportFor(TransportKind kind) const;
    void StoreReply(const uint8_t* bytes, int length);
    // Sleeps for `pause` unless a stop is requested first; false when cut short by a stop.
    bool PauseUnlessStopped(std::chrono::milliseconds pause);
    void MarkEnded();
    void Report(const LinkResultMessage& message);

    LinkRequest& request_;
    Transports transports_;
    ResultSink sink_;
    std::thread thread_;
    std::mutex queueLock_;  // guards queue_, and the stop flag's wake-ups
    std::condition_variable queueReady_;
    std::condition_variable stopSignal_;
    std::deque<Queued> queue_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::mutex endLock_;
    std::condition_variable endCv_;
    std::atomic<std::chrono::milliseconds> rangeStepPause_{std::chrono::milliseconds(100)};
    std::atomic<IExchangeObserver*> observer_{nullptr};
};
