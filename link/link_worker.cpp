/*
 * Carries out link requests one at a time on a worker thread fed by a queue. Post copies the
 * shared request fields into a queue entry, and Run takes the entries in order as a single
 * exchange, a delayed one or a sweep over addresses. These paths meet in Exchange, which sends,
 * receives, stores the reply in the shared record and informs the observer; the result then goes
 * to the sink. Start must succeed before Post accepts anything, and MarkEnded closes the queue
 * again when a run ends.
 */
#include "link_worker.h"

#include <algorithm>
#include <utility>

namespace {

// Each address of a range gets one second to answer, whatever the single exchanges use.
constexpr int kRangeReceiveTimeoutSeconds = 1;

// Keeps copies inside the fixed payload arrays: a length of -3 becomes 0 and 300 becomes 195.
int ClampLength(int n) {
    return std::clamp(n, 0, LINK_PAYLOAD_MAX);
}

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
    // Loaded once, so the test and the call below use the same pointer even if the observer is
    // changed during the exchange.
    IExchangeObserver* observer = observer_.load();
    // The steady clock measures the duration, which adjustments of the wall clock must not
    // distort; the wall clock only dates the record.
    const auto started = std::chrono::steady_clock::now();
    const auto startedWall = std::chrono::system_clock::now();

    std::array<uint8_t, LINK_PAYLOAD_MAX> reply{};
    int length = 0;
    LinkResult r = Send(copy.transportKind, request, n, copy.timeoutSeconds);
    *sendFailed = r < 0;
    if (r >= 0) {
        r = Receive(copy.transportKind, reply.data(), &length, receiveTimeout);
        // A failed receive stores an empty reply, so older bytes are not taken for its answer.
        // After a failed send the record is left as it was.
        StoreReply(reply.data(), r < 0 ? 0 : length);
    }

    if (observer) {
        ExchangeRecord record;
        record.startedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(startedWall.time_since_epoch())
                .count();
        record.roundTripUs =
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - started)
                                      .count());
        record.result = r;
        record.kind = copy.transportKind;
        record.origin = origin;
        record.address = n > 0 ? request[0] : 0;
        // Fits in a byte because callers clamp n to 195. The full length is recorded even when
        // fewer bytes are kept.
        record.requestLength = static_cast<uint8_t>(n);
        std::copy_n(request, std::min(n, ExchangeRecord::kBytesKept), record.request.begin());
        const int kept = r < 0 ? 0 : ClampLength(length);
        record.replyLength = static_cast<uint8_t>(kept);
        std::copy_n(reply.begin(), std::min(kept, ExchangeRecord::kBytesKept),
                    record.reply.begin());
        observer->OnExchange(record);
    }
    return r;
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

LinkResult LinkWorker::Send(TransportKind kind, const uint8_t* payload, int n, int timeout) {
    ITransport* transport = TransportFor(kind);
    return transport ? transport->Send(payload, n, timeout) : link_result::kTimeout;
}

LinkResult LinkWorker::Receive(TransportKind kind, uint8_t* out, int* length, int timeout) {
    ITransport* transport = TransportFor(kind);
    return transport ? transport->Receive(out, length, timeout) : link_result::kTimeout;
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
