/*
 * Carries station commands to the link worker and its results back to the station, the message
 * line and the command-file run. A submission checks the text, fills the shared request under
 * requestLock and posts a message; a multi-station command on "ethernet_udp" instead leaves at
 * once through Broadcast. Each worker result comes back through the hand-off to OnLinkResult,
 * which picks the handler by message type. The worker stays in the hand-off while a handler runs,
 * so the reply read there belongs to that result. In a file run each result, or each refused line,
 * submits the next line.
 */
#include "console_core.h"

#include <QDateTime>
#include <QMetaObject>
#include <algorithm>
#include <mutex>

#include "command_text.h"
#include "ichild_dlg.h"
#include "link_failure_text.h"
#include "result_handoff.h"

namespace {

const QString kPortClosed = QStringLiteral("communication port is close!");
const QString kPostFailed = QStringLiteral("post thread message fial");
const QString kLineRefused = QStringLiteral(" refused: 3 to 193 printable ASCII characters\r\n");

// The texts of a command-file line's result; codes without a line of their own share BUSY's.
QString FileStatusText(const QString& line, LinkResult result, bool requestMayStillArrive) {
    // Codes of 0 and above are successes here and throughout this class; negative ones are
    // failures.
    if (result >= 0) {
        return line + QStringLiteral(" success\r\n");
    }
    const LinkResult shown = HasOwnFailLine(result) ? result : link_result::kBusy;
    return line + QLatin1Char(' ') + ReadFailText(shown, requestMayStillArrive) +
           QStringLiteral("\r\n");
}

// Broadcasts bypass the worker, so their record is built here. Nothing is awaited after the send,
// so the round trip is just the time since `started`, taken right before the send call.
ExchangeRecord BroadcastRecord(const std::array<uint8_t, LINK_PAYLOAD_MAX>& payload, int length,
                               int result, std::chrono::steady_clock::time_point started) {
    ExchangeRecord record;
    record.startedMs = QDateTime::currentMSecsSinceEpoch();
    record.roundTripUs =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count());
    record.result = result;
    record.kind = TransportKind::EthernetUdp;
    record.origin = ExchangeRecord::Origin::Broadcast;
    record.address = payload[0];
    // A long payload is cut to kBytesKept bytes, while requestLength still tells the length before
    // the cut, up to 255.
    const int kept = std::clamp(length, 0, ExchangeRecord::kBytesKept);
    record.requestLength = static_cast<uint8_t>(std::clamp(length, 0, 255));
    std::copy_n(payload.begin(), kept, record.request.begin());
    return record;
}

// Two upper-case digits and a space per byte, the last one included: bytes 6 and 78 give "06 4E ".
QString HexBytes(const uint8_t* bytes, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QString::asprintf("%02X ", static_cast<unsigned>(bytes[i]));
    }
    return text;
}

}  // namespace

ConsoleCore::ConsoleCore(Transports transports, QObject* parent)
    : QObject(parent), request_(std::make_unique<LinkRequest>()), transports_(transports) {
    // The timer repeats by default; OnMessageTimer stops it, which makes each start count once.
    connect(&messageTimer_, &QTimer::timeout, this, &ConsoleCore::OnMessageTimer);
}

ConsoleCore::~ConsoleCore() {
    Stop();
    // A worker that did not end in time is joined by its destructor before the hand-off goes.
    worker_.reset();
    handoff_.reset();
}

// The hand-off is built before the worker, whose sink points to it. False also comes back while a
// worker that Stop could not end in time still exists. When the thread does not start, both
// objects are dropped, so that a later call can try again.
bool ConsoleCore::Start() {
    if (worker_) {
        return false;
    }
    handoff_ = std::make_unique<ResultHandoff>(
        this, [this](const LinkResultMessage& message) { OnLinkResult(message); });
    // The sink holds a plain pointer, so the hand-off must outlive the worker: wherever both are
    // reset, the worker goes first.
    ResultHandoff* handoff = handoff_.get();
    worker_ = std::make_unique<LinkWorker>(
        *request_, transports_,
        [handoff](const LinkResultMessage& message) { handoff->Deliver(message); });
    worker_->SetRangeStepPause(rangeStepPause_);
    worker_->SetExchangeObserver(exchangeObserver_);
    // Entries left from an earlier worker will get no result; kept, they would pair the new
    // worker's results with the wrong receiver.
    singlesInFlight_.clear();
    if (!worker_->Start()) {
        worker_.reset();
        handoff_.reset();
        return false;
    }
    return true;
}

bool ConsoleCore::Stop(std::chrono::milliseconds bound) {
    if (!worker_) {
        return true;
    }
    worker_->RequestStop();
    // A result waiting to be handed over would otherwise hold the worker until the bound runs out.
    handoff_->Abort();
    worker_->Post(WM_LINK_QUIT);
    if (!worker_->WaitForEnd(bound)) {
        // Both objects stay, because the thread may still be using them. A later Stop can wait for
        // it again, and Start refuses until then.
        return false;
    }
    worker_.reset();
    handoff_.reset();
    return true;
}

void ConsoleCore::SetExchangeObserver(IExchangeObserver* observer) {
    // Kept here as well as in the worker, for workers started later and for Broadcast, which calls
    // the observer itself.
    exchangeObserver_ = observer;
    if (worker_) {
        worker_->SetExchangeObserver(observer);
    }
}

bool ConsoleCore::IsWorkerRunning() const {
    return worker_ && worker_->IsRunning();
}

void ConsoleCore::SetRangeStepPause(std::chrono::milliseconds pause) {
    rangeStepPause_ = pause;
    if (worker_) {
        worker_->SetRangeStepPause(pause);
    }
}

int ConsoleCore::SubmitCommand(const QString& text, int timeoutSeconds) {
    return Submit(text, timeoutSeconds, SubmitKind::Single);
}

int ConsoleCore::SubmitRangeCommand(const QString& text, int timeoutSeconds) {
    return Submit(text, timeoutSeconds, SubmitKind::Range);
}

int ConsoleCore::SubmitFileCommand(const QString& text, int timeoutSeconds) {
    return Submit(text, timeoutSeconds, SubmitKind::File);
}

int ConsoleCore::SubmitOwned(uint8_t address, const QString& text, int timeoutSeconds) {
    if (!linkOwner_) {
        return -2;
    }
    return Submit(text, timeoutSeconds, SubmitKind::Owned, address);
}

// Looks for the codes anywhere in the text and in upper case only: "XC21" matches, "c21" does not.
// Lines from ParseCommandFile are already in upper case.
bool ConsoleCore::IsMultiStationCommand(const QString& text) {
    return text.contains(QLatin1String("C2")) || text.contains(QLatin1String("C3")) ||
           text.contains(QLatin1String("C5"));
}

// The common path of the four submissions. The checks run in a fixed order: lent link, open
// connection, sendable text; nothing is written to the shared request until all have passed.
// `address` counts only for Owned; the other kinds use the station address in the request.
int ConsoleCore::Submit(const QString& text, int timeoutSeconds, SubmitKind kind, uint8_t address) {
    if (linkOwner_ && kind != SubmitKind::Owned) {
        return kLinkLent;
    }
    const bool broadcastOnly = transportKind_ == TransportKind::EthernetUdp;
    // "ethernet_udp" has no open state, so single commands go on without one.
    if (!isOpen_ && !(kind == SubmitKind::Single && broadcastOnly)) {
        ShowMessage(kPortClosed, kNoticeSeconds);
        return -2;
    }
    const QString command = text.trimmed();
    const int length = static_cast<int>(command.size());
    // One byte goes out per character: anything else would reach the station changed.
    if (!IsSendableCommand(command)) {
        // The copy loop below has no bound of its own and relies on this check for the length too.
        return -1;
    }
    const bool multiStation = IsMultiStationCommand(command);
    uint8_t lastAddress = 0;
    {
        std::lock_guard lock(request_->requestLock);
        // Byte 0 is the address and the text starts at byte 1, so a text of 3 characters makes a
        // request of 4 bytes.
        request_->requestBytes[0] = kind == SubmitKind::Owned ? address : request_->stationAddress;
        for (int i = 0; i < length; ++i) {
            // Command texts are ASCII.
            request_->requestBytes[static_cast<size_t>(i) + 1] =
                static_cast<uint8_t>(command.at(i).unicode() & 0xFF);
        }
        request_->requestLength = length + 1;
        request_->timeoutSeconds = timeoutSeconds;
        // Read under the same lock, so that the choice between single and range below fits the
        // request just written.
        lastAddress = request_->endAddress;
    }

    int message = WM_LINK_SINGLE;
    switch (kind) {
        case SubmitKind::Single:
            if (broadcastOnly && multiStation) {
                return Broadcast();
            }
            // An end address of 0 means that no range is set. With any other, a multi-station
            // command given as a single one is run as a range.
            message = (lastAddress != 0 && multiStation) ? WM_LINK_RANGE : WM_LINK_SINGLE;
            break;
        case SubmitKind::Range:
            message = WM_LINK_RANGE;
            break;
        case SubmitKind::File:
            message = WM_LINK_DELAYED;
            break;
        case SubmitKind::Owned:
            message = WM_LINK_SINGLE;
            break;
    }
    if (!PostToWorker(message)) {
        ShowMessage(kPostFailed, kNoticeSeconds);
    } else if (message == WM_LINK_SINGLE) {
        // One entry per posted single, in posting order, since OnSingleResult removes one per
        // result. Ranges, file lines and broadcasts must add none, or later results would go to
        // the wrong receiver.
        singlesInFlight_.push_back(kind == SubmitKind::Owned);
    } else if (message == WM_LINK_RANGE) {
        emit rangeStarted(stationAddress(), lastAddress);
    }
    return 0;
}

// Sends on the calling thread and returns the send's own result. Submit has already filled the
// request; only its address byte is replaced here.
int ConsoleCore::Broadcast() {
    std::array<uint8_t, LINK_PAYLOAD_MAX> payload{};
    int length = 0;
    {
        std::lock_guard lock(request_->requestLock);
        request_->requestBytes[0] = 0;  // every station listens to address 0
        // A copy, so that the lock is not held during the send.
        payload = request_->requestBytes;
        length = request_->requestLength;
    }
    if (!sendBroadcast_) {
        // Nothing can be sent; -1 would report a broadcast that went out.
        return link_result::kTransportFail2;
    }
    const auto started = std::chrono::steady_clock::now();
    const int result = sendBroadcast_(payload.data(), length);
    if (exchangeObserver_) {
        exchangeObserver_->OnExchange(BroadcastRecord(payload, length, result, started));
    }
    return result;
}

// Without a worker this is false, just like a failed post.
bool ConsoleCore::PostToWorker(int message) {
    return worker_ && worker_->Post(message);
}

// The line changes only when the queued step runs, and that step reads messageText_ at that time:
// of two calls in a row, the second text is the one that shows. A request for 60 seconds is cut to
// 10.
int ConsoleCore::ShowMessage(const QString& text, int seconds) {
    messageText_ = text;
    PostShowMessage();
    seconds = std::min(seconds, kMessageSecondsMax);
    if (seconds > 0) {
        // Starting a running timer again restarts its count, so the new text gets its full time.
        messageTimer_.start(seconds * 1000);
    }
    return 0;
}

void ConsoleCore::PostShowMessage() {
    // Queued with this object as context: Qt drops the call if the object is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this, [this] { OnShowMessage(); }, Qt::QueuedConnection);
}

void ConsoleCore::OnShowMessage() {
    SetMessageLine(messageText_);
}

void ConsoleCore::OnMessageTimer() {
    SetMessageLine(QString());
    messageTimer_.stop();
}

// Every change of the line goes through here, and the signal is emitted only when the text
// differs.
void ConsoleCore::SetMessageLine(const QString& text) {
    if (text == messageLine_) {
        return;
    }
    messageLine_ = text;
    emit messageLineChanged(messageLine_);
}

void ConsoleCore::OnLinkResult(const LinkResultMessage& message) {
    switch (message.message) {
        case WM_LINK_SINGLE_DONE:
            OnSingleResult(message.result);
            break;
        case WM_LINK_RANGE_STEP:
            OnRangeStep(message.result, message.param);
            break;
        case WM_LINK_DELAYED_DONE:
            OnFileResult(message.result);
            break;
        default:
            break;
    }
}

// Results arrive in the order the singles were posted, so the front entry tells whose result this
// is. The owner's results never reach the station container, even when the link has been given
// back.
void ConsoleCore::OnSingleResult(LinkResult result) {
    const bool owned = !singlesInFlight_.empty() && singlesInFlight_.front();
    if (!singlesInFlight_.empty()) {
        // Removed before the callbacks run, so that HasSingleInFlight no longer counts this
        // exchange if they ask or submit again.
        singlesInFlight_.pop_front();
    }
    if (owned) {
        // The owner may have given the link back meanwhile: then nobody wants the result.
        if (linkOwner_) {
            // On a failure the length is 0 and the buffer may still hold an earlier reply, so the
            // length decides what is valid.
            const int length = result >= 0 ? CopyReply(singleReply_) : 0;
            linkOwner_->OnOwnedResult(result, singleReply_.data(), length);
        }
        return;
    }
    if (!activeStation_) {
        return;
    }
    if (result >= 0) {
        const int length = CopyReply(singleReply_);
        activeStation_->OnCommandReply(singleReply_.data(), length);
        return;
    }
    // A request queued before the connection closed fails after it; the line keeps the failure
    // that closed it. "ethernet_udp" has no open state to go by.
    if (isOpen_ || transportKind_ == TransportKind::EthernetUdp) {
        ShowMessage(FailText(result), 0);
    }
    // A reply error leaves the connection open, as the station did answer or may answer next time;
    // other failures count as a lost link and close it below.
    if (IsReplyError(result)) {
        activeStation_->OnReplyError();
        return;
    }
    activeStation_->OnLinkLost();
    CloseConnectionAfterFailure();
}

// Collects the failures of a range and shows them together at its end. For a range from 3 to 5,
// step 3 empties the list, a failure at 4 adds a line starting " 04 ", and step 5 shows what was
// collected. A range of a single address does both in one step.
void ConsoleCore::OnRangeStep(LinkResult result, int address) {
    if (!activeStation_) {
        return;
    }
    const auto stepAddress = static_cast<uint8_t>(address & 0xFF);
    if (stepAddress == stationAddress()) {
        rangeFailures_.clear();  // a new range begins
    }
    if (result < 0) {
        if (HasOwnFailLine(result)) {
            const QString line = QString::asprintf(" %02X ", static_cast<unsigned>(stepAddress)) +
                                 FailText(result) + QStringLiteral("\r\n");
            rangeFailures_ += line;
            ShowMessage(line, 0);
        } else {
            // Shown but not collected, so the summary at the end of the range replaces it.
            ShowMessage(FailText(result), 0);
        }
    }
    if (stepAddress == endAddress()) {
        // Without failures the text is empty, which clears the line.
        ShowMessage(rangeFailures_, 0);
    }
    emit rangeStepDone(stepAddress);
}

void ConsoleCore::OnFileResult(LinkResult result) {
    if (!activeStation_) {
        return;
    }
    const int done = std::max(fileRun_.fileCommandIndex - 1, 0);
    // The list may have been replaced or emptied while the line was under way.
    const QString line =
        done < fileRun_.fileCommands.size() ? fileRun_.fileCommands.at(done) : QString();
    QString text = FileStatusText(line, result, RequestMayStillArrive());
    if (result >= 0) {
        const int length = CopyReply(fileReply_);
        // A refusal has 'N' at byte 1 and two characters after it, which are quoted: "N03" there
        // gives "refused 03". The length check makes sure that both exist.
        if (length >= 4 && fileReply_[1] == 'N') {
            // The station refused the line: that is no success.
            text = line + QStringLiteral(" refused ") +
                   QString::fromLatin1(reinterpret_cast<const char*>(fileReply_.data()) + 2, 2) +
                   QStringLiteral("\r\n");
        }
        text += HexBytes(fileReply_.data(), length);
    }
    messageText_ = text;
    PostShowMessage();
    AdvanceFileRun();
}

// Chooses the next step after a line is done; the index already points at the line to send. A
// stopped run goes idle, a line before "END" is sent, and "END" or the end of the list finishes
// the pass.
void ConsoleCore::AdvanceFileRun() {
    CommandFileRun& run = fileRun_;
    if (!run.fileSending) {
        run.fileCommandIndex = -1;
        return;
    }
    const int count = static_cast<int>(run.fileCommands.size());
    if (run.fileCommandIndex >= 0 && run.fileCommandIndex < count &&
        run.fileCommands.at(run.fileCommandIndex) != kFileListEnd) {
        SubmitFileLine(run.fileCommandIndex);
        return;
    }
    run.fileCommandIndex = -1;

    // With fileLoop set and fileRepeats 2, the first pass is followed by two more: the count goes
    // 2, 1, 0 and the run then stops, after three passes. An endless -1 is never counted down.
    const bool anotherPass = run.fileLoop && run.fileRepeats != 0 && count > 0;
    if (!anotherPass) {
        StopFileRun();
        return;
    }
    if (run.fileRepeats != -1) {
        --run.fileRepeats;
    }
    // A pass starts with line 0 whatever it holds, as Send does.
    SubmitFileLine(0);
}

void ConsoleCore::SubmitFileLine(int index) {
    if (index < 0 || index >= fileRun_.fileCommands.size()) {
        return;
    }
    fileRun_.fileCommandIndex = index;
    const QString line = fileRun_.fileCommands.at(index);
    const int submitted = SubmitFileCommand(line, 1);
    // Moved on whatever the outcome, because OnFileResult and AdvanceFileRun both expect the index
    // after the submitted line.
    fileRun_.fileCommandIndex = index + 1;
    if (submitted == 0) {
        emit fileLineSubmitted(index);
    } else if (submitted == -1) {
        // No exchange will report this line: report it from the event loop, so that a file of
        // refused lines cannot spin here, and Stop still gets its turn.
        QMetaObject::invokeMethod(
            this, [this, index] { OnFileLineRefused(index); }, Qt::QueuedConnection);
    }
}

// Runs from the event loop, where the list may have changed since the line was refused, so the
// index is checked again. The line still counts as progress before the run goes on.
void ConsoleCore::OnFileLineRefused(int index) {
    const QString line =
        index < fileRun_.fileCommands.size() ? fileRun_.fileCommands.at(index) : QString();
    messageText_ = line + kLineRefused;
    PostShowMessage();
    emit fileLineSubmitted(index);
    AdvanceFileRun();
}

void ConsoleCore::StopFileRun() {
    if (stopFileRun_) {
        stopFileRun_();
    } else {
        fileRun_.fileSending = false;
    }
}

// Without the button callback, "ethernet_udp" counts as closed.
bool ConsoleCore::ConnectionShowsOpen() const {
    if (transportKind_ == TransportKind::EthernetUdp) {
        return openButtonShowsClose_ && openButtonShowsClose_();
    }
    return isOpen_;
}

bool ConsoleCore::RequestMayStillArrive() const {
    // The worker waits in its hand-off until this result is handled: no other send ran since.
    const ITransport* transport = transports_[static_cast<size_t>(transportKind_)];
    // An empty table entry has sent nothing, so nothing can still arrive.
    return transport != nullptr && transport->RequestMayStillArrive();
}

void ConsoleCore::CloseConnectionAfterFailure() {
    // Closing goes through the Open/Close toggle, so it must not run on a closed connection.
    if (ConnectionShowsOpen() && closeConnection_) {
        closeConnection_();
    }
}

// Copies the reply out under its lock. Only the returned number of bytes is valid; what lies
// behind them is left from earlier replies.
int ConsoleCore::CopyReply(std::array<uint8_t, LINK_PAYLOAD_MAX>& buffer) {
    std::lock_guard lock(request_->replyLock);
    const int length = std::clamp(request_->replyLength, 0, LINK_PAYLOAD_MAX);
    std::copy_n(request_->replyBytes.begin(), length, buffer.begin());
    return length;
}

void ConsoleCore::PostCurveSample() {
    // Queued, so the signal is emitted on this object's thread, after the caller's own work.
    QMetaObject::invokeMethod(
        this, [this] { emit curveSampleReady(); }, Qt::QueuedConnection);
}

void ConsoleCore::PostUnitChanged() {
    QMetaObject::invokeMethod(
        this, [this] { emit unitChanged(); }, Qt::QueuedConnection);
}

uint8_t ConsoleCore::stationAddress() const {
    std::lock_guard lock(request_->requestLock);
    return request_->stationAddress;
}

// Takes effect with the next submission, since Submit copies the address into the request bytes.
void ConsoleCore::SetStationAddress(uint8_t address) {
    std::lock_guard lock(request_->requestLock);
    request_->stationAddress = address;
}

uint8_t ConsoleCore::endAddress() const {
    std::lock_guard lock(request_->requestLock);
    return request_->endAddress;
}

void ConsoleCore::SetEndAddress(uint8_t address) {
    std::lock_guard lock(request_->requestLock);
    request_->endAddress = address;
}

void ConsoleCore::SetSendDelayMs(int32_t delayMs) {
    std::lock_guard lock(request_->requestLock);
    request_->sendDelayMs = delayMs;
}

// Kept twice: the member for this class's own checks without a lock, the request's field under the
// lock for the worker.
void ConsoleCore::SetTransportKind(TransportKind kind) {
    transportKind_ = kind;
    std::lock_guard lock(request_->requestLock);
    request_->transportKind = kind;
}
