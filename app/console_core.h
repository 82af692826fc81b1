#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "command_file_run.h"
#include "command_text.h"
#include "link_failure_text.h"
#include "link_owner.h"
#include "link_request.h"
#include "link_worker.h"

class IChildDlg;
class ResultHandoff;

// The console's side of the device link, without any window: it submits station commands to the
// link worker, routes the worker's results to the selected station container, keeps the message
// line and advances command-file runs. Everything here runs on the thread that owns the object;
// the worker's results are handed over to that thread.
class ConsoleCore : public QObject {
    Q_OBJECT

  public:
    using Transports = LinkWorker::Transports;

    static constexpr std::chrono::milliseconds kStopBound{1000};
    static constexpr int kCommandLengthMin = kCommandTextMin;
    static constexpr int kCommandLengthMax = kCommandTextMax;
    static constexpr int kMessageSecondsMax = 10;
    static constexpr int kNoticeSeconds = 3;

    // The table holds the transport of each TransportKind; an empty entry fails every exchange.
    explicit ConsoleCore(Transports transports, QObject* parent = nullptr);
    ~ConsoleCore() override;
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    // Creates and starts the link worker; false when it could not be started or already runs.
    bool Start();
    // Stops the worker, waiting at most `bound`; true when it has ended (or none was running).
    bool Stop(std::chrono::milliseconds bound = kStopBound);
    bool IsWorkerRunning() const;
    // Pause between the addresses of a range; applies to the running worker and later ones.
    void SetRangeStepPause(std::chrono::milliseconds pause);
    // Told of every exchange and broadcast; applies to the running worker and later ones.
    // The observer outlives this object.
    void SetExchangeObserver(IExchangeObserver* observer);

    // Return 0 queued, -1 length out of range after trimming (or a character that is not
    // printable ASCII), -2 no open connection;
    // SubmitCommand returns the broadcast's result for a multi-station command on "ethernet_udp".
    int SubmitCommand(const QString& text, int timeoutSeconds);
    int SubmitRangeCommand(const QString& text, int timeoutSeconds);
    int SubmitFileCommand(const QString& text, int timeoutSeconds);
    static bool IsMultiStationCommand(const QString& text);

    // Lends the link to `owner` (nullptr gives it back). While it is lent the three submissions
    // above return kLinkLent without sending anything; results of exchanges queued before still
    // go where they went.
    static constexpr int kLinkLent = -3;
    void SetLinkOwner(ILinkOwner* owner) { linkOwner_ = owner; }
    ILinkOwner* linkOwner() const { return linkOwner_; }
    // One exchange for the owner with `address`, whatever AddrStart and AddrEnd say. Same
    // return values as SubmitCommand; -2 also when no owner is set.
    int SubmitOwned(uint8_t address, const QString& text, int timeoutSeconds);
    // Whether the last exchange's request may still reach the station (see ITransport).
    bool RequestMayStillArrive() const;
    // A single exchange is still on its way: lending the link now would leave a container's
    // read sequence waiting for a turn it never gets.
    bool HasSingleInFlight() const { return !singlesInFlight_.empty(); }

    // Message line: the text shows once queued events run; seconds > 0 clear it after at most
    // 10 s, seconds <= 0 leave it until replaced (a timer already running still clears it).
    int ShowMessage(const QString& text, int seconds);
    void OnShowMessage();   // the queued step: puts messageText into the line
    void OnMessageTimer();  // clears the line and stops the timer
    void SetMessageLine(const QString& text);
    const QString& messageText() const { return messageText_; }
    const QString& messageLine() const { return messageLine_; }
    const QTimer& messageTimer() const { return messageTimer_; }

    // Results of the worker, on this object's thread.
    void OnLinkResult(const LinkResultMessage& message);
    void OnSingleResult(LinkResult result);
    void OnRangeStep(LinkResult result, int address);
    void OnFileResult(LinkResult result);
    // Submits line `index` of the command file and points the run at the next one. A line that
    // SubmitFileCommand refuses fails like a line without reply, and the run goes on.
    void SubmitFileLine(int index);

    // Queued notifications for the window: a curve sample is ready, the temperature unit changed.
    void PostCurveSample();
    void PostUnitChanged();

    // Shared record; its request fields are written under requestLock.
    LinkRequest& request() { return *request_; }
    uint8_t stationAddress() const;
    void SetStationAddress(uint8_t address);
    uint8_t endAddress() const;
    void SetEndAddress(uint8_t address);
    void SetSendDelayMs(int32_t delayMs);

    TransportKind transportKind() const { return transportKind_; }
    void SetTransportKind(TransportKind kind);
    bool isOpen() const { return isOpen_; }
    void SetOpen(bool open) { isOpen_ = open; }
    IChildDlg* activeStation() const { return activeStation_; }
    void SetActiveStation(IChildDlg* station) { activeStation_ = station; }

    const QString& rangeFailures() const { return rangeFailures_; }
    CommandFileRun& fileRun() { return fileRun_; }
    const CommandFileRun& fileRun() const { return fileRun_; }

    // Seams the owner fills in.
    // Closes the connection as the Open/Close button does (called only while it is open).
    void SetCloseConnection(std::function<void()> close) { closeConnection_ = std::move(close); }
    // "ethernet_udp" has no open state: whether the Open/Close button reads "Close".
    void SetOpenButtonShowsClose(std::function<bool()> showsClose) {
        openButtonShowsClose_ = std::move(showsClose);
    }
    // Sends a payload as one broadcast; without it a broadcast fails with -2 (no socket).
    void SetSendBroadcast(std::function<int(const uint8_t*, int)> send) {
        sendBroadcast_ = std::move(send);
    }
    // The command-file sender's Stop operation.
    void SetStopFileRun(std::function<void()> stop) { stopFileRun_ = std::move(stop); }

  signals:
    void messageLineChanged(const QString& text);
    void curveSampleReady();
    void unitChanged();
    // Progress of a command-file run and of a multi-station command over an address range.
    void fileLineSubmitted(int index);
    void rangeStarted(int firstAddress, int lastAddress);
    void rangeStepDone(int address);

  private:
    enum class SubmitKind { Single, Range, File, Owned };

    int Submit(const QString& text, int timeoutSeconds, SubmitKind kind, uint8_t address = 0);
    int Broadcast();
    bool PostToWorker(int message);
    void PostShowMessage();
    bool ConnectionShowsOpen() const;
    void CloseConnectionAfterFailure();
    QString FailText(LinkResult result) const {
        return ReadFailText(result, RequestMayStillArrive());
    }
    int CopyReply(std::array<uint8_t, LINK_PAYLOAD_MAX>& buffer);
    void AdvanceFileRun();
    void OnFileLineRefused(int index);
    void StopFileRun();

    std::unique_ptr<LinkRequest> request_;
    Transports transports_;
    // Declared before the worker: the worker's sink uses it until the worker is gone.
    std::unique_ptr<ResultHandoff> handoff_;
    std::unique_ptr<LinkWorker> worker_;
    std::chrono::milliseconds rangeStepPause_{100};
    IExchangeObserver* exchangeObserver_ = nullptr;

    TransportKind transportKind_ = TransportKind::Rs232;
    bool isOpen_ = false;
    IChildDlg* activeStation_ = nullptr;

    QString messageText_;
    QString messageLine_;
    QTimer messageTimer_;
    QString rangeFailures_;
    CommandFileRun fileRun_;
    std::array<uint8_t, LINK_PAYLOAD_MAX> singleReply_{};
    std::array<uint8_t, LINK_PAYLOAD_MAX> fileReply_{};

    std::function<void()> closeConnection_;
    std::function<bool()> openButtonShowsClose_;
    std::function<int(const uint8_t*, int)> sendBroadcast_;
    std::function<void()> stopFileRun_;

    ILinkOwner* linkOwner_ = nullptr;
    // One entry per single exchange in flight, in order: whether its result is the owner's.
    std::deque<bool> singlesInFlight_;
};
