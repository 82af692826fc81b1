#include "link_worker.h"

#include "matched_exchange.h"

#include <algorithm>
#include <utility>

namespace {

// Each address of a range gets one second to answer, whatever the single exchanges use.
constexpr int kRangeReceiveTimeoutSeconds = 1;

// Keeps copies inside the fixed payload arrays: a length of -3 becomes 0 and 300 becomes 195.
int ClampLength(int n) {
    return std::clamp(n, 0, LINK_PAYLOAD_MAX);
}

// What an interface nobody serves does: every exchange fails as one without reply.
class UnservedTransport final : public ITransport {
  public:
    LinkResult Send(const uint8_t*, int, int) override { return link_result::kTimeout; }
    LinkResult Receive(uint8_t*, int*, int) override { return link_result::kTimeout; }
};

bool CarriesRequest(int message) {
    return message == WM_LINK_SINGLE || message == WM_LINK_RANGE || message == WM_LINK_DELAYED;
}

}  // namespace

LinkWorker::LinkWorker(LinkRequest& request, Transports transports, ResultSink sink)
    : request_(request), transports_(transports), sink_(std::move(sink)) {}

LinkWorker::~LinkWorker() {
    RequestStop();
    if (thread_.joinable()) {
        // Wakes an idle worker; a busy one ends after its exchange because of the stop flag.
        Post(WM_LINK_QUIT);
        // Needed even when the run has already ended and Post was refused: destroying a
        // std::thread that is still joinable terminates the program.
        thread_.join();
    }
}

bool LinkWorker::Start() {
    if (running_) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();  // an earlier run that has already ended
    }
    stopRequested_ = false;
    {
        std::lock_guard lock(endLock_);
        ended_ = false;
    }
    {
        std::lock_guard lock(queueLock_);
        queue_.clear();
        // Set before the thread exists, so a Post directly after Start is accepted even if Run has
        // not begun.
        running_ = true;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool LinkWorker::Post(int message) {
    Queued entry;
    entry.message = message;
    if (CarriesRequest(message)) {
        // Each request keeps its own bytes: a later submission must not overwrite a queued one.
        std::lock_guard lock(request_.requestLock);
        entry.copy.stationAddress = request_.stationAddress;
        entry.copy.endAddress = request_.endAddress;
        entry.copy.timeoutSeconds = request_.timeoutSeconds;
        entry.copy.requestBytes = request_.requestBytes;
        entry.copy.requestLength = request_.requestLength;
        entry.copy.sendDelayMs = request_.sendDelayMs;
        entry.copy.transportKind = request_.transportKind;
    }
    {
        std::lock_guard lock(queueLock_);
        // Checked under the lock with which MarkEnded clears the flag and the queue, so an entry
        // is either refused here or discarded there, and none is carried into a later run.
        if (!running_) {
            return false;
        }
        queue_.push_back(std::move(entry));
    }
    queueReady_.notify_one();
    return true;
}

void LinkWorker::RequestStop() {
    {
        // Set under the queue lock so that a pause about to start waiting cannot miss it.
        std::lock_guard lock(queueLock_);
        stopRequested_ = true;
    }
    // Reaches only a worker inside PauseUnlessStopped. An idle one waits on queueReady_ for a
    // non-empty queue, so it needs a posted entry to notice the stop.
    stopSignal_.notify_all();
}

bool LinkWorker::WaitForEnd(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) {
        return true;
    }
    {
        std::unique_lock lock(endLock_);
        if (!endCv_.wait_for(lock, bound, [this] { return ended_.load(); })) {
            // The thread stays joinable after a timeout, so the caller can wait again or leave the
            // join to the destructor.
            return false;
        }
    }
    thread_.join();
    return true;
}

void LinkWorker::Run() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(queueLock_);
            queueReady_.wait(lock, [this] { return !queue_.empty(); });
            // Moved out so that the lock is free during the exchange and Post can queue more
            // meanwhile.
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        switch (next.message) {
            case WM_LINK_SINGLE:
                DoSingle(next.copy, WM_LINK_SINGLE_DONE);
                break;
            case WM_LINK_RANGE:
                DoRange(next.copy);
                break;
            case WM_LINK_DELAYED:
                DoDelayed(next.copy);
                break;
            case WM_LINK_QUIT:
                MarkEnded();
                return;
            default:
                break;  // not a request kind: ignored
        }
        // Tested after the entry has been handled: with three singles queued and a stop during the
        // first, the first is still reported and MarkEnded drops the other two.
        if (stopRequested_) {
            MarkEnded();
            return;
        }
    }
}

void LinkWorker::MarkEnded() {
    {
        std::lock_guard lock(queueLock_);
        // Cleared before ended_ is set, so once WaitForEnd returns true a new Start is not turned
        // away.
        running_ = false;
        queue_.clear();
    }
    {
        std::lock_guard lock(endLock_);
        ended_ = true;
    }
    endCv_.notify_all();
}

void LinkWorker::DoSingle(const LinkRequestCopy& copy, int doneMessage) {
    std::array<uint8_t, LINK_PAYLOAD_MAX> buffer{};
    const int n = ClampLength(copy.requestLength);
    std::copy_n(copy.requestBytes.begin(), n, buffer.begin());
    const auto origin = doneMessage == WM_LINK_DELAYED_DONE ? ExchangeRecord::Origin::File
                                                            : ExchangeRecord::Origin::Single;
    bool sendFailed = false;
    const LinkResult r = Exchange(copy, buffer.data(), n, copy.timeoutSeconds, origin, &sendFailed);
    // The third field tells apart equal codes: -1 may come from the send or from the receive.
    Report({doneMessage, r, sendFailed ? kSendFailed : kReceiveRan});
}

LinkResult LinkWorker::Exchange(const LinkRequestCopy& copy, uint8_t* request, int n,
                                int receiveTimeout, ExchangeRecord::Origin origin,
                                bool* sendFailed) {
    ITransport* transport = TransportFor(copy.transportKind);
    if (transport == nullptr) {
        // Nothing serves the interface: it fails as an exchange that got no reply.
        UnservedTransport unserved;
        return Exchange(unserved, copy, request, n, receiveTimeout, origin, sendFailed);
    }
    return Exchange(*transport, copy, request, n, receiveTimeout, origin, sendFailed);
}

LinkResult LinkWorker::Exchange(ITransport& transport, const LinkRequestCopy& copy,
                                uint8_t* request, int n, int receiveTimeout,
                                ExchangeRecord::Origin origin, bool* sendFailed) {
    std::array<uint8_t, LINK_PAYLOAD_MAX> reply{};
    const ExchangeOutcome outcome =
        RunMatchedExchange(transport, copy.transportKind, request, n, copy.timeoutSeconds,
                           receiveTimeout, origin, observer_.load(), reply.data());
    *sendFailed = outcome.sendFailed;
    if (!outcome.sendFailed) {
        StoreReply(reply.data(), outcome.length);
    }
    return outcome.result;
}

void LinkWorker::DoDelayed(const LinkRequestCopy& copy) {
    // A stop during the wait drops the request: the console is closing.
    if (!PauseUnlessStopped(std::chrono::milliseconds(std::max(copy.sendDelayMs, 0)))) {
        // Nothing is reported for a dropped request.
        return;
    }
    DoSingle(copy, WM_LINK_DELAYED_DONE);
}

// Stations 5 to 7 give three exchanges and three reports, each with its address. An end below the
// start, such as 0 for no range, gives none.
void LinkWorker::DoRange(const LinkRequestCopy& copy) {
    std::array<uint8_t, LINK_PAYLOAD_MAX> request{};
    const int n = ClampLength(copy.requestLength);
    std::copy_n(copy.requestBytes.begin(), n, request.begin());

    const int first = copy.stationAddress;
    const int last = copy.endAddress;
    // An int counter, so that a range ending at 255 ends instead of wrapping to 0.
    for (int address = first; address <= last; ++address) {
        request[0] = static_cast<uint8_t>(address);
        bool sendFailed = false;
        const LinkResult r = Exchange(copy, request.data(), n, kRangeReceiveTimeoutSeconds,
                                      ExchangeRecord::Origin::Range, &sendFailed);
        Report({WM_LINK_RANGE_STEP, r, address});
        // Also catches a stop made during the exchange, since the flag is tested before any
        // waiting.
        if (!PauseUnlessStopped(rangeStepPause_.load())) {
            return;
        }
    }
}

ITransport* LinkWorker::TransportFor(TransportKind kind) const {
    const int index = static_cast<int>(kind);
    // "ethernet_udp" is served only by the broadcast path, never by the worker.
    if (index < 0 || index >= kTransportKindCount || kind == TransportKind::EthernetUdp) {
        return nullptr;
    }
    return transports_[static_cast<size_t>(index)];
}

void LinkWorker::StoreReply(const uint8_t* bytes, int length) {
    const int n = ClampLength(length);
    std::lock_guard lock(request_.replyLock);
    // Clears the tail of a longer earlier reply: 10 bytes after 40 leave positions 10 to 39 zero.
    request_.replyBytes.fill(0);
    std::copy_n(bytes, n, request_.replyBytes.begin());
    request_.replyLength = n;
}

bool LinkWorker::PauseUnlessStopped(std::chrono::milliseconds pause) {
    std::unique_lock lock(queueLock_);
    // wait_for returns the flag's state, hence the negation. The lock is released while waiting,
    // so Post still works during a pause.
    return !stopSignal_.wait_for(lock, pause, [this] { return stopRequested_.load(); });
}

void LinkWorker::Report(const LinkResultMessage& message) {
    // Called with none of the worker's locks held, so the sink may itself call Post.
    if (sink_) {
        sink_(message);  // returns once the console has handled the result
    }
}
