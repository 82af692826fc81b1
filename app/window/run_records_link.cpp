#include "run_records_link.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include "7640/ri7640_dlg.h"
#include "clock.h"
#include "close_guards.h"
#include "command_set.h"
#include "console_controls.h"
#include "console_core.h"
#include "console_services.h"
#include "ichild_dlg.h"
#include "profile_runner.h"
#include "prompts.h"
#include "recorder.h"
#include "run_watcher.h"
#include "runner_hook.h"

namespace {

constexpr int kRunRecordNoticeSeconds = 5;
constexpr int kReplyTimeoutSeconds = 1;
// How long the closing console waits for the Stop sequence to be answered.
constexpr qint64 kStopWaitMs = 3000;
constexpr int kStopWaitSliceMs = 50;

constexpr int kHotAir = 2;  // record index of the hot-air channel

// Closing during a run: a user's close is asked first; on OK, or on a stop signal at once, the
// run is stopped as the page's Stop does, its record finished (with its report), and the Stop
// is answered before the link closes. A signal also stops hot air the station last reported on
// without a run being recorded: the process ends, nobody would be left to switch it off.
CloseGuardOutcome StopRunBeforeClose(IConsoleServices& console, const ConsoleCore& core,
                                     CRi7640_Dlg& hotAir, RunWatcher& watcher, CloseCause cause) {
    StationState& state = hotAir.State();
    const bool run = watcher.recording() || watcher.arming();
    // Only while the 7640 is the station the console talks to: a Stop would reach another model.
    const bool heating = state.record.channelOn[kHotAir] != 0 &&
                         core.activeStation() == static_cast<IChildDlg*>(&hotAir);
    if (!run && !(cause == CloseCause::Signal && heating)) {
        return {};
    }
    if (cause == CloseCause::User &&
        console.Prompts().Question(QStringLiteral("profile running, stop it and close?"),
                                   QStringLiteral("warning")) != IPrompts::Answer::Ok) {
        return {false, {}};
    }
    const QString what = run ? QStringLiteral("profile run") : QStringLiteral("hot air");
    if (state.portOpen == 0) {
        watcher.OnStopPressed(state);
        return {true,
                {what + QStringLiteral(": the connection is closed, no Stop sequence could be "
                                       "sent: the station may still be heating")}};
    }
    StopRunnerProfile(state, console);
    watcher.OnStopPressed(state);
    QElapsedTimer waited;
    waited.start();
    while (state.portOpen != 0 && state.sequenceIndex != -1 && waited.elapsed() < kStopWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kStopWaitSliceMs);
    }
    // Answered: both "C33" accepted (the sequence ran to its end on this connection) and the
    // last reply's flags show the hot air off. A refusal also ends the sequence, not the heat.
    const bool answered =
        state.portOpen != 0 && state.sequenceIndex == -1 && state.record.channelOn[kHotAir] == 0;
    return {true,
            {answered ? what + QStringLiteral(" stopped; the station answered the Stop sequence")
                      : what + QStringLiteral(": the Stop sequence was not answered: the station "
                                              "may still be heating")}};
}

}  // namespace

void LinkRunRecords(std::span<CStationContainer* const> containers, const RunRecordsParts& parts) {
    for (CStationContainer* container : containers) {
        auto* hotAir = qobject_cast<CRi7640_Dlg*>(container);
        if (hotAir == nullptr) {
            continue;
        }
        RunRecordHost host;
        host.station = [&core = parts.core, &controls = parts.controls, hotAir] {
            RunStation s;
            s.model = QStringLiteral("7640");
            s.address = core.stationAddress();
            s.interfaceName = controls.interface->currentText();
            s.serial = hotAir->State().serialText;
            s.version = hotAir->State().versionText;
            return s;
        };
        // The folder in the "Save" box, whether "Save" is ticked or not.
        host.folder = [&controls = parts.controls, &recorder = parts.recorder] {
            const QString typed = controls.folder->text().trimmed();
            return typed.isEmpty() ? recorder.recordFolder() : typed;
        };
        // The record names the station: its texts are read once the run's record has begun
        // (after the page's sequence), when the "sys set" page has not read them on this
        // connection.
        host.readIdentity = [&console = parts.console] {
            console.SubmitCommand(kReadVersion, kReplyTimeoutSeconds);
            console.SubmitCommand(kReadSerial, kReplyTimeoutSeconds);
        };
        host.clock = &parts.clock;
        // Every page switch of the 7640 sends "C33" first.
        host.hotAirOffEnds = RunEnd::StoppedByPageSwitch;
        host.reportFailure = [&console = parts.console](const QString& text) {
            console.ShowMessage(QStringLiteral("run record: ") + text, kRunRecordNoticeSeconds);
        };
        // The hook is a child of the container, which outlives every call it makes on it.
        auto* hook = new RunnerHook(*hotAir, std::move(host));
        hotAir->SetObserver(hook);

        parts.closeGuards.Add(
            [&console = parts.console, &core = parts.core, hotAir, hook](CloseCause cause) {
                return StopRunBeforeClose(console, core, *hotAir, hook->watcher(), cause);
            });
    }
}
