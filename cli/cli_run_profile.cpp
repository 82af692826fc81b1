#include "cli_run_profile.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <array>
#include <csignal>
#include <deque>

#include "cli_exchanges.h"
#include "cli_session.h"
#include "clock.h"
#include "command_sequences.h"
#include "command_set.h"
#include "decoding.h"
#include "link_client.h"
#include "link_failure_text.h"
#include "module_folder.h"
#include "profile_runner.h"
#include "run_watcher.h"
#include "serial_connect.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "stop_signals.h"
#include "traffic_rows.h"

namespace {

constexpr int kPollMs = 1000;
// Polls without a new trace sample after which zr_cli ends a recorded run itself.
constexpr int kSilentPolls = 30;
constexpr int kReplyBodyOffset = 2;
constexpr int kHotAir = 2;  // record index of the hot-air channel

// The message line of a run: its texts are printed.
void Say(QTextStream& out, const QString& text) {
    if (!text.trimmed().isEmpty()) {
        out << text.trimmed() << Qt::endl;
    }
}

// Identify: the station's texts; ProfileMode: what the "profile" page sends when it is shown;
// Choose: the list's choice; Running: the run and its status polls; Stopping: the Stop
// sequence and a status read to see what it left.
enum class Phase { Identify, ProfileMode, Choose, Running, Stopping, Done };

// How the Stop sequence went.
struct StopOutcome {
    int sent = 0;                  // "C33" requests made
    int delivered = 0;             // ... that the station acknowledged
    std::optional<bool> hotAirOn;  // as the status read after them reports it
};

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
    std::deque<QString> queue;  // what waits for the link, in order
    // A press of the runner: its command waits for the link, its notice is printed.
    const auto press = [&](const RunnerPress& p) {
        if (p.command) {
            queue.push_back(*p.command);
        }
        if (p.notice) {
            Say(out, p.notice->text);
        }
    };
    // A reply's findings: its messages are printed, its follow-up reads join the sequence.
    const auto take = [&](const ReplyFindings& found) {
        QueueFollowUps(state, found);
        for (const ReplyMessage& m : found.messages) {
            Say(out, m.text);
        }
    };
    SystemClock clock;

    bool finished = false;
    bool passed = false;
    // A write of the record failed: said at once, and the run is ended for it.
    QString recordFault;
    RunRecordHost host;
    host.station = [&] {
        RunStation s;
        s.model = QStringLiteral("7640");
        s.address = options.address;
        s.interfaceName = InterfaceName(kind);
        s.serial = state.serialText;
        s.version = state.versionText;
        return s;
    };
    // The program's folder by default; where it cannot take the run, the writer falls back to
    // $XDG_DATA_HOME/zr_tool.
    const QString folder =
        options.run.recordFolder.isEmpty() ? GetModuleFolder() : options.run.recordFolder;
    host.folder = [&] { return folder; };
    host.clock = &clock;
    host.reportFailure = [&](const QString& text) {
        err << "run record: " << text << Qt::endl;
        if (recordFault.isEmpty()) {
            recordFault = text;
        }
    };
    RunEnd lastEnd = RunEnd::NotFinished;
    host.finished = [&](const RunWriter& writer) {
        const RunVerdict v = writer.Verdict();
        finished = true;
        lastEnd = writer.record().end;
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

    QEventLoop loop;
    Phase phase = Phase::Identify;
    bool busy = false;
    bool refused = false;     // the station refused the run before it started
    bool linkFailed = false;  // the link failed before the run started
    bool heating = false;     // "C23" went out: from here on the run is ours to end
    StopOutcome stop;
    QString inFlight;
    bool inFlightStopping = false;  // the request in flight belongs to the Stop
    std::function<void()> pump;

    const auto finish = [&] {
        phase = Phase::Done;
        loop.quit();
    };

    // Every ending but "completed" comes here: the record says who ended the run and why, then
    // the Stop sequence goes out ("C33" twice, as the page's Stop sends it) and a status read
    // shows what it left. Both "C33" are sent even when the first fails.
    const auto beginStop = [&](RunEnd end, const QString& cause) {
        if (phase == Phase::Stopping || phase == Phase::Done) {
            return;
        }
        phase = Phase::Stopping;
        queue.clear();
        state.sequenceIndex = -1;
        const SequencePlan plan = ProfileStopSequence();
        queue.push_back(plan.first);
        for (const QString& text : plan.followUps) {
            queue.push_back(text);
        }
        queue.push_back(kReadStatus);
        out << "stopping the run (" << cause << "): sending the Stop sequence "
            << QStringList(queue.begin(), queue.end() - 1).join(", ") << Qt::endl;
        // The Stop goes out first; the record is finished while it travels.
        pump();
        watcher.OnStoppedBy(end, cause);
    };

    const auto reportStop = [&] {
        if (stop.delivered == 0) {
            err << "the Stop sequence could not be delivered: the station may still be heating"
                << Qt::endl;
        } else if (!stop.hotAirOn.has_value()) {
            err << "the Stop sequence was acknowledged, but the station's state could not be "
                   "read back: the station may still be heating"
                << Qt::endl;
        } else if (*stop.hotAirOn) {
            err << "the station still reports the hot air on after the Stop sequence: it may "
                   "still be heating"
                << Qt::endl;
        } else {
            out << "stopped: the station reports the hot air off" << Qt::endl;
        }
    };

    LinkClient client(transport, kind);
    client.SetTimeoutSeconds(options.timeoutSeconds);
    // What came back for the request in flight. The caller goes on pumping afterwards.
    const auto handle = [&](const LinkReply& m) {
        const QByteArray& reply = m.reply;
        const auto* bytes = reinterpret_cast<const uint8_t*>(reply.constData());
        const bool accepted =
            m.result >= 0 && reply.size() > kReplyBodyOffset && reply.at(1) == 'P';
        if (phase == Phase::Stopping) {
            if (!inFlightStopping) {
                // Sent before the stop began: only said when it failed.
                if (m.result < 0) {
                    err << inFlight << ": " << ReadFailText(m.result) << Qt::endl;
                }
                return;
            }
            const bool isStop = inFlight != kReadStatus;
            if (m.result < 0) {
                err << inFlight << ": " << ReadFailText(m.result) << Qt::endl;
            } else if (accepted) {
                take(DecodeReply(StationModel::Ri7640, state, bytes + kReplyBodyOffset,
                                 static_cast<int>(reply.size()) - kReplyBodyOffset));
                if (!isStop) {
                    stop.hotAirOn = state.record.channelOn[kHotAir] != 0;
                }
            } else {
                err << inFlight << ": refused by the station" << Qt::endl;
            }
            if (isStop) {
                ++stop.sent;
                stop.delivered += accepted ? 1 : 0;
            }
            state.sequenceIndex = -1;
            return;
        }
        if (m.result < 0) {
            err << inFlight << ": " << ReadFailText(m.result) << Qt::endl;
            state.sequenceIndex = -1;
            if (!heating && !IsReplyError(m.result)) {
                linkFailed = true;
            }
            watcher.OnReplyError();
            beginStop(RunEnd::StoppedByProgram, QStringLiteral("missed reply to %1").arg(inFlight));
            return;
        }
        if (accepted) {
            take(DecodeReply(StationModel::Ri7640, state, bytes + kReplyBodyOffset,
                             static_cast<int>(reply.size()) - kReplyBodyOffset));
            watcher.OnReply(state, {bytes, static_cast<size_t>(reply.size())});
            // The pending sequence goes on, as the container's does.
            if (state.sequenceIndex >= 0 && state.sequenceIndex < 10 &&
                state.commandSequence[static_cast<size_t>(state.sequenceIndex)] != kSequenceEnd) {
                queue.push_back(state.commandSequence[static_cast<size_t>(state.sequenceIndex)]);
                ++state.sequenceIndex;
            } else {
                state.sequenceIndex = -1;
            }
        } else if (reply.size() > kReplyBodyOffset && reply.at(1) == 'N') {
            Say(out, RefusalMessage(StationModel::Ri7640, bytes + kReplyBodyOffset,
                                    static_cast<int>(reply.size()) - kReplyBodyOffset)
                         .text);
            state.sequenceIndex = -1;
            watcher.OnReply(state, {bytes, static_cast<size_t>(reply.size())});
            if (!watcher.recording()) {
                refused = true;
            }
            beginStop(RunEnd::StoppedByProgram, QStringLiteral("%1 refused").arg(inFlight));
            return;
        }
    };
    const auto idle = [&] { return !busy && queue.empty() && state.sequenceIndex == -1; };
    // One exchange at a time, each waited for in Submit (which runs the thread's events, so the
    // poll timer and the stop signals still come in); whatever they ask meanwhile is taken up by
    // the loop here, not by a second one.
    bool pumping = false;
    std::function<bool()> step;
    pump = [&] {
        if (pumping) {
            return;
        }
        pumping = true;
        while (step()) {
        }
        pumping = false;
    };
    // One step of the run; false when it has to wait for a timer or a signal.
    step = [&] {
        if (phase == Phase::Done) {
            return false;
        }
        if (!recordFault.isEmpty() && phase != Phase::Stopping) {
            beginStop(RunEnd::StoppedByProgram, QStringLiteral("record not written"));
            return true;
        }
        if (!busy && !queue.empty()) {
            inFlight = queue.front();
            queue.pop_front();
            if (inFlight == SwitchCommand(Output::HotAir, true)) {
                heating = true;
            }
            inFlightStopping = phase == Phase::Stopping;
            busy = true;
            const LinkReply reply = client.Submit(static_cast<uint8_t>(options.address), inFlight);
            busy = false;
            handle(reply);
            return true;
        }
        if (!idle()) {
            return false;
        }
        switch (phase) {
            case Phase::Identify: {
                // Another model takes the profile commands as its own (or refuses them): only the
                // read-only queries went out, and nothing else does.
                if (!state.versionText.contains(QStringLiteral("7640"))) {
                    err << "the version text \"" << state.versionText
                        << "\" is not a 7640's (serial number \"" << state.serialText
                        << "\"): no run started, nothing sent but CS1 and CS2" << Qt::endl;
                    refused = true;
                    finish();
                    return false;
                }
                // What the "profile" page sends when it is shown: hot air off, profile mode on.
                phase = Phase::ProfileMode;
                const std::optional<ToolbarPlan> shown =
                    ToolbarPlanFor(StationModel::Ri7640, StationPage::Profile);
                state.lastProfile = -1;
                LoadSequence(state, shown->sequence.followUps);
                queue.push_back(shown->sequence.first);
                return true;
            }
            case Phase::ProfileMode:
                // The list's choice, as the runner page sends it.
                phase = Phase::Choose;
                press(PressChooseProfile(state, number));
                return true;
            case Phase::Choose:
                if (state.record.profilePointCount == 0 || state.record.profileTotalTime == 0) {
                    out << "profile " << number << " is empty" << Qt::endl;
                    refused = true;
                    beginStop(RunEnd::StoppedByProgram,
                              QStringLiteral("profile %1 is empty").arg(number));
                    return true;
                }
                if (state.record.channelOn[kHotAir] != 0) {
                    out << "running... make sure is closed" << Qt::endl;
                    refused = true;
                    beginStop(RunEnd::StoppedByProgram,
                              QStringLiteral("the hot air was already on"));
                    return true;
                }
                phase = Phase::Running;
                press(PressRunProfile(state, number));
                watcher.OnRunPressed(state, number);
                return true;
            case Phase::Running:
                if (watcher.recording() || watcher.arming()) {
                    return false;
                }
                // The record is final: only a completed run is left as the station left it.
                if (finished && lastEnd == RunEnd::Completed) {
                    finish();
                    return false;
                }
                beginStop(RunEnd::StoppedByProgram,
                          finished ? QStringLiteral("the run ended: ") + RunEndText(lastEnd)
                                   : QStringLiteral("the run was not recorded"));
                return true;
            case Phase::Stopping:
                reportStop();
                finish();
                return false;
            case Phase::Done:
                return false;
        }
        return false;
    };

    QTimer poll;
    poll.setInterval(kPollMs);
    int silentTicks = 0;
    size_t samplesSeen = 0;
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        if (phase != Phase::Running) {
            return;
        }
        if (const RunWriter* w = watcher.current()) {
            silentTicks = w->record().samples.size() == samplesSeen ? silentTicks + 1 : 0;
            samplesSeen = w->record().samples.size();
        } else {
            ++silentTicks;  // "C23" went out, but no run of the profile shows
        }
        if (silentTicks >= kSilentPolls) {
            err << "the station reports no progress" << Qt::endl;
            beginStop(RunEnd::StoppedByProgram, QStringLiteral("no progress"));
            return;
        }
        if (watcher.recording() && RunnerPollDue(state, 1) && queue.empty() && !busy) {
            queue.push_back(kReadRunStatus);
            pump();
        }
    });

    const StopSignals stopSignals({SIGINT, SIGTERM, SIGHUP}, [&](int signal) {
        if (phase == Phase::Done || phase == Phase::Stopping) {
            return;  // a stop under way is seen through
        }
        // Ctrl-C is the user's Stop; the other signals end the run on zr_cli's behalf.
        if (signal == SIGINT) {
            beginStop(RunEnd::StoppedByUser, StopSignalName(signal));
        } else {
            beginStop(RunEnd::StoppedByProgram, StopSignalName(signal));
        }
    });

    if (!client.Start()) {
        err << "create work thread fail!" << Qt::endl;
        return kExitLinkFailed;
    }
    // The station's texts, read once for the record (read-only queries).
    queue.push_back(kReadVersion);
    queue.push_back(kReadSerial);
    poll.start();
    QMetaObject::invokeMethod(
        &context, [&] { pump(); }, Qt::QueuedConnection);
    loop.exec();
    poll.stop();

    if (finished) {
        return passed ? kExitOk : kExitRunFailed;
    }
    if (refused) {
        return kExitRefused;
    }
    if (heating) {
        // The run went without a record (its folder could not be made, or it never showed).
        out << "FAIL: record incomplete: "
            << (recordFault.isEmpty() ? QStringLiteral("the run was not recorded") : recordFault)
            << Qt::endl;
        return kExitRunFailed;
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
