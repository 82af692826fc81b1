/*
 * Drives one profile run from the command line as a small state machine. `pump` hands one queued
 * command at a time to the link worker; the handoff decodes each reply into the shared
 * StationState, tells the watcher and calls `pump` again. Once nothing is in flight, queued or
 * pending in a sequence, `pump` moves the phase on. A timer queues status reads while a record is
 * open and counts silence, and signals come in through a pipe. The watcher's verdict, or else the
 * refused and linkFailed flags, become the exit status.
 */
#include "cli_run_profile.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <deque>

#include "cli_exchanges.h"
#include "cli_session.h"
#include "clock.h"
#include "command_set.h"
#include "console_services.h"
#include "curve_calls.h"
#include "decoding.h"
#include "headless_console.h"
#include "link_failure_text.h"
#include "link_request.h"
#include "link_worker.h"
#include "module_folder.h"
#include "profile_runner.h"
#include "record_folder.h"
#include "result_handoff.h"
#include "run_watcher.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "traffic_rows.h"

namespace {

// The silence limit below counts these ticks, so changing one moves the other: 30 ticks of 1000 ms
// are about 30 seconds.
constexpr int kPollMs = 1000;
// Polls without a new trace sample after which a recorded run counts as stopped by the station.
constexpr int kSilentPolls = 30;
constexpr std::chrono::milliseconds kWorkerEndWait{1000};
// Byte 1 of a reply holds the 'P' or 'N' tested below and the body follows it: in 01 50 31 30 the
// body is 31 30. A reply of two bytes or fewer has no body and is not decoded.
constexpr int kReplyBodyOffset = 2;

// Ctrl-C reaches the event loop through a pipe: the handler only writes one byte.
int gInterruptPipe[2] = {-1, -1};

// write() may be called from a signal handler, Qt functions may not. The result is dropped because
// a full pipe already holds bytes that will wake the loop.
void OnInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gInterruptPipe[1], &byte, 1);
}

// Holds the pipe and both signal handlers for its lifetime. The pipe is a global, so only one
// instance may live at a time. When the pipe can't be made no handler is installed and notifier()
// is null, which the caller has to test.
class InterruptWatch {
  public:
    InterruptWatch() {
        if (pipe(gInterruptPipe) != 0) {
            return;
        }
        // A full pipe must not block the write in the handler, which would hang the thread it
        // interrupted.
        fcntl(gInterruptPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
        sigaction(SIGTERM, &action, &previousTerm_);
        notifier_ = std::make_unique<QSocketNotifier>(gInterruptPipe[0], QSocketNotifier::Read);
    }
    ~InterruptWatch() {
        // The notifier goes before its descriptor is closed, and the old handlers return before
        // the write end closes, so a late signal can't write to a closed or reused descriptor.
        notifier_.reset();
        sigaction(SIGINT, &previous_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
        close(gInterruptPipe[0]);
        close(gInterruptPipe[1]);
        gInterruptPipe[0] = gInterruptPipe[1] = -1;
    }
    QSocketNotifier* notifier() const { return notifier_.get(); }
    // The read end is blocking, so call this only after the notifier has fired.
    void Drain() {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = read(gInterruptPipe[0], buffer, sizeof buffer);
    }

  private:
    struct sigaction previous_ {};
    struct sigaction previousTerm_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The console as the runner's logic sees it: submissions wait in a queue for the link.
class RunConsole final : public IConsoleServices {
  public:
    explicit RunConsole(QTextStream& out) : out_(out) {}
    // Sends nothing by itself: the text waits until pump() takes it, so code that submits from
    // outside the reply handler has to call pump() afterwards.
    int SubmitCommand(const QString& text, int) override {
        queue.push_back(text);
        return 0;
    }
    int SubmitRangeCommand(const QString& text, int t) override { return SubmitCommand(text, t); }
    int ShowMessage(const QString& text, int) override {
        if (!text.trimmed().isEmpty()) {
            out_ << text.trimmed() << Qt::endl;
        }
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int unit) override { unit_ = unit; }
    int TempUnit() const override { return unit_; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts_; }
    bool IsOpen() const override { return true; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    std::deque<QString> queue;

  private:
    QTextStream& out_;
    HeadlessPrompts prompts_;
    int unit_ = 0;
};

// Identify lasts until the version and serial reads are answered, Choose until the commands of the
// profile choice are, Run while the watcher arms or records. Stopping lets the queue empty after
// an interrupt, and Done turns pump() into a no-op.
enum class Phase { Identify, Choose, Run, Stopping, Done };

}  // namespace

// Scans the raw argv because Qt's own argument list needs an application object first. Qt keeps
// the reference to argc, so argc and argv must outlive the returned object.
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--run-profile") == 0) {
            // The platform is picked while QGuiApplication is constructed, so the variable has to
            // be set before that; a value already in the environment is kept.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int RunCliProfileOver(ITransport& transport, TransportKind kind, QObject& context,
                      const CliOptions& options, QTextStream& out, QTextStream& err) {
    const int number = options.run.profile;
    StationState state;
    state.portOpen = 1;
    RunConsole console(out);
    ConsoleCurve curve(console);  // the CLI's console has no curve: nothing is drawn
    SystemClock clock;

    bool finished = false;
    bool passed = false;
    RunRecordHost host;
    // Evaluated at each call, so it returns the serial and version texts decoded into state by
    // then.
    host.station = [&] {
        RunStation s;
        s.model = QStringLiteral("7640");
        s.address = options.address;
        s.interfaceName = InterfaceName(kind);
        s.serial = state.serialText;
        s.version = state.versionText;
        return s;
    };
    const QString folder = options.run.recordFolder.isEmpty()
                               ? DefaultRecordFolder(GetModuleFolder())
                               : options.run.recordFolder;
    host.folder = [&] { return folder; };
    host.clock = &clock;
    host.reportFailure = [&](const QString& text) { err << "run record: " << text << Qt::endl; };
    // Only notes the verdict and prints it; leaving the loop is up to pump(), which sees that the
    // watcher no longer records.
    host.finished = [&](const RunWriter& writer) {
        const RunVerdict v = writer.Verdict();
        finished = true;
        passed = v.pass;
        out << (v.pass ? "PASS: " : "FAIL: ") << v.reason << Qt::endl;
        out << "record: " << writer.folder() << Qt::endl;
    };
    RunWatcher watcher(host);
    RunJudging judging;
    judging.tolerance = options.run.tolerance;
    judging.threshold = options.run.threshold;
    watcher.SetJudging(judging);
    watcher.SetNote(options.run.note);

    LinkRequest request;
    QEventLoop loop;
    Phase phase = Phase::Identify;
    // True from a successful Post until its result arrives. It guards the single LinkRequest,
    // which must not be rewritten while the worker uses it.
    bool busy = false;
    bool refused = false;
    bool linkFailed = false;
    QString inFlight;
    // Declared ahead of its body because the handoff calls pump, pump needs the worker, and the
    // worker needs the handoff.
    std::function<void()> pump;

    const auto finish = [&] {
        phase = Phase::Done;
        loop.quit();
    };

    ResultHandoff handoff(&context, [&](const LinkResultMessage& m) {
        busy = false;
        const QByteArray reply = TakeReply(request);
        const auto* bytes = reinterpret_cast<const uint8_t*>(reply.constData());
        if (m.result < 0) {
            err << inFlight << ": " << ReadFailText(m.result) << Qt::endl;
            // A reply error costs only this command and the rest of its sequence, and the run goes
            // on. Any other failure counts as a lost link: the watcher hears of it first, then the
            // loop ends.
            if (IsReplyError(m.result)) {
                state.sequenceIndex = -1;
                watcher.OnReplyError();
            } else {
                linkFailed = true;
                watcher.OnConnectionLost();
                finish();
                return;
            }
        } else if (reply.size() > kReplyBodyOffset && reply.at(1) == 'P') {
            DecodeReply(StationModel::Ri7640, state, bytes + kReplyBodyOffset,
                        static_cast<int>(reply.size()) - kReplyBodyOffset, console, curve);
            watcher.OnReply(state, {bytes, static_cast<size_t>(reply.size())});
            // The pending sequence goes on, as the container's does.
            if (state.sequenceIndex >= 0 && state.sequenceIndex < 10 &&
                state.commandSequence[static_cast<size_t>(state.sequenceIndex)] != kSequenceEnd) {
                // Queues the step at the index, then advances: index 0 queues step 0 and becomes
                // 1, and the next 'P' reply queues step 1. At index 10 or at kSequenceEnd the
                // index returns to -1, without which idle() would never let the phase move on.
                console.SubmitCommand(
                    state.commandSequence[static_cast<size_t>(state.sequenceIndex)], 1);
                ++state.sequenceIndex;
            } else {
                state.sequenceIndex = -1;
            }
        } else if (reply.size() > kReplyBodyOffset && reply.at(1) == 'N') {
            ShowReplyError(StationModel::Ri7640, bytes + kReplyBodyOffset,
                           static_cast<int>(reply.size()) - kReplyBodyOffset, console);
            state.sequenceIndex = -1;
            watcher.OnReply(state, {bytes, static_cast<size_t>(reply.size())});
            // A refusal counts against the run only until recording starts; after that a refused
            // command does not end the run here.
            if (phase == Phase::Run && !watcher.recording()) {
                refused = true;
            }
        }
        pump();
    });
    LinkWorker::Transports transports{};
    // Only this kind's slot is filled, so each request has to name the same kind, as WriteRequest
    // is told to below.
    transports[static_cast<size_t>(kind)] = &transport;
    LinkWorker worker(request, transports,
                      [&handoff](const LinkResultMessage& m) { handoff.Deliver(m); });

    const auto idle = [&] { return !busy && console.queue.empty() && state.sequenceIndex == -1; };
    // Either sends one command or, when idle, advances the phase. It is called after each handled
    // result, so the queue drains one exchange at a time.
    pump = [&] {
        if (phase == Phase::Done) {
            return;
        }
        if (!busy && !console.queue.empty()) {
            inFlight = console.queue.front();
            console.queue.pop_front();
            WriteRequest(request, kind, options, inFlight);
            busy = worker.Post(WM_LINK_SINGLE);
            // No result will follow a failed Post, so nothing would call pump() again; the run has
            // to end here.
            if (!busy) {
                err << inFlight << ": post thread message fial" << Qt::endl;
                linkFailed = true;
                finish();
            }
            return;
        }
        if (!idle()) {
            return;
        }
        switch (phase) {
            case Phase::Identify:
                // The list's choice, as the runner page sends it.
                phase = Phase::Choose;
                // The phase is already Choose, so the nested pump() sends what this queued. If it
                // queued nothing, that call goes straight on to the checks below.
                ChooseRunnerProfile(state, console, number);
                pump();
                return;
            case Phase::Choose:
                phase = Phase::Run;
                // The record can be judged only now, after the replies to the choice were decoded.
                // Both checks come before RunRunnerProfile, so a refusal here leaves the run
                // unstarted.
                if (state.record.profilePointCount == 0 || state.record.profileTotalTime == 0) {
                    out << "profile " << number << " is empty" << Qt::endl;
                    refused = true;
                    finish();
                    return;
                }
                if (state.record.channelOn[2] != 0) {
                    out << "running... make sure is closed" << Qt::endl;
                    refused = true;
                    finish();
                    return;
                }
                // What this submits is only queued, so the watcher learns of the press before the
                // first reply can arrive.
                RunRunnerProfile(state, console, number);
                watcher.OnRunPressed(state, number);
                pump();
                return;
            case Phase::Run:
                if (refused || (!watcher.recording() && !watcher.arming())) {
                    finish();  // refused before it started, or the record is final
                }
                return;
            case Phase::Stopping:
                finish();
                return;
            case Phase::Done:
                return;
        }
    };

    QTimer poll;
    poll.setInterval(kPollMs);
    int silentTicks = 0;
    size_t samplesSeen = 0;
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        if (const RunWriter* w = watcher.current()) {
            // Sample counts of 4, 5, 5, 5 on successive ticks give 0, 0, 1, 2 silent ticks; a
            // single new sample starts the count again.
            silentTicks = w->record().samples.size() == samplesSeen ? silentTicks + 1 : 0;
            samplesSeen = w->record().samples.size();
            if (silentTicks >= kSilentPolls) {
                err << "the station reports no progress" << Qt::endl;
                watcher.OnNoProgress();
                pump();
                return;
            }
        }
        // A status read is skipped, not saved up, while the link has work, so a slow station does
        // not build up a backlog.
        if (phase == Phase::Run && watcher.recording() && RunnerPollDue(state, 1) &&
            console.queue.empty() && !busy) {
            console.SubmitCommand(kReadRunStatus, 1);
            pump();
        }
    });

    InterruptWatch interrupt;
    if (interrupt.notifier() != nullptr) {
        QObject::connect(interrupt.notifier(), &QSocketNotifier::activated, &context, [&] {
            interrupt.Drain();
            // A second signal is ignored, so the stop is queued once.
            if (phase == Phase::Done || phase == Phase::Stopping) {
                return;
            }
            out << "stopping the run" << Qt::endl;
            phase = Phase::Stopping;
            // Its commands join the end of the queue, behind the one in flight and those already
            // waiting.
            StopRunnerProfile(state, console);
            watcher.OnStopPressed(state);
            pump();
        });
    }

    if (!worker.Start()) {
        err << "create work thread fail!" << Qt::endl;
        return kExitLinkFailed;
    }
    // The station's texts, read once for the record.
    console.SubmitCommand(kReadVersion, 1);
    console.SubmitCommand(kReadSerial, 1);
    poll.start();
    // Queued so that the first pump() runs inside exec(): a quit() before exec() has no effect,
    // and the loop would then never end.
    QMetaObject::invokeMethod(
        &context, [&] { pump(); }, Qt::QueuedConnection);
    loop.exec();
    poll.stop();

    // With the loop over, nothing here takes results any more, so the handoff is aborted before
    // the wait for the worker, not after it.
    handoff.Abort();
    worker.RequestStop();
    worker.Post(WM_LINK_QUIT);
    worker.WaitForEnd(kWorkerEndWait);

    // A verdict outranks both flags: if the link drops in mid-run and the watcher closes the
    // record, the record decides the status. A run stopped without a verdict and with neither flag
    // set ends as kExitRunFailed.
    if (finished) {
        return passed ? kExitOk : kExitRunFailed;
    }
    if (refused) {
        return kExitRefused;
    }
    return linkFailed ? kExitLinkFailed : kExitRunFailed;
}

int RunCliProfile(const CliOptions& options, QTextStream& out, QTextStream& err) {
    if (options.port.isEmpty()) {
        err << "--run-profile runs over --serial" << Qt::endl;
        return kExitBadArguments;
    }
    const auto report = [&err](const QString& message) { err << message << Qt::endl; };
    SerialPortKit kit;
    SerialTransport transport(kit, report);
    ConnectSerialTransport(kit, transport);
    if (!OpenSerialLink(kit, options.port, report, report)) {
        err << "cannot open " << options.port << Qt::endl;
        return kExitLinkFailed;
    }
    // The kit is also the context object of the callbacks, so it has to outlive this call.
    const int status = RunCliProfileOver(transport, TransportKind::Rs232, kit, options, out, err);
    CloseSerialLink(kit);
    return status;
}
