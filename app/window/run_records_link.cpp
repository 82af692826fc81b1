#include "run_records_link.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include "7640/ri7640_dlg.h"
#include "clock.h"
#include "command_set.h"
#include "console_core.h"
#include "profile_runner.h"
#include "prompts.h"
#include "recorder.h"
#include "run_watcher.h"
#include "runner_hook.h"
#include "zr_tool_dlg.h"

namespace {

constexpr int kRunRecordNoticeSeconds = 5;
constexpr int kReplyTimeoutSeconds = 1;
// How long the closing console waits for the Stop sequence to be answered.
constexpr qint64 kStopWaitMs = 3000;
constexpr int kStopWaitSliceMs = 50;

// Closing during a run: asked first; on OK the run is stopped as the page's Stop does, its record
// finished (with its report), and the Stop is answered before the link closes.
bool StopRunBeforeClose(CZR_ToolDlg& console, CRi7640_Dlg& hotAir, RunWatcher& watcher) {
    if (!watcher.recording() && !watcher.arming()) {
        return true;
    }
    if (console.Prompts().Question(QStringLiteral("profile running, stop it and close?"),
                                   QStringLiteral("warning")) != IPrompts::Answer::Ok) {
        return false;
    }
    StationState& state = hotAir.State();
    StopRunnerProfile(state, console);
    watcher.OnStopPressed(state);
    QElapsedTimer waited;
    waited.start();
    while (state.portOpen != 0 && state.sequenceIndex != -1 && waited.elapsed() < kStopWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kStopWaitSliceMs);
    }
    return true;
}

}  // namespace

void LinkRunRecords(CZR_ToolDlg& console, const IClock& clock) {
    for (int i = 0;; ++i) {
        CStationContainer* container = console.container(i);
        if (container == nullptr) {
            return;
        }
        auto* hotAir = qobject_cast<CRi7640_Dlg*>(container);
        if (hotAir == nullptr) {
            continue;
        }
        RunRecordHost host;
        host.station = [&console, hotAir] {
            RunStation s;
            s.model = QStringLiteral("7640");
            s.address = console.core().stationAddress();
            s.interfaceName = console.controls().interface->currentText();
            s.serial = hotAir->State().serialText;
            s.version = hotAir->State().versionText;
            return s;
        };
        // The folder in the "Save" box, whether "Save" is ticked or not.
        host.folder = [&console] {
            const QString typed = console.controls().folder->text().trimmed();
            return typed.isEmpty() ? console.recorder().recordFolder() : typed;
        };
        // The record names the station: its texts are read once the run's record has begun
        // (after the page's sequence), when the "sys set" page has not read them on this
        // connection.
        host.readIdentity = [&console] {
            console.SubmitCommand(kReadVersion, kReplyTimeoutSeconds);
            console.SubmitCommand(kReadSerial, kReplyTimeoutSeconds);
        };
        host.clock = &clock;
        // Every page switch of the 7640 sends "C33" first.
        host.hotAirOffEnds = RunEnd::StoppedByPageSwitch;
        host.reportFailure = [&console](const QString& text) {
            console.ShowMessage(QStringLiteral("run record: ") + text, kRunRecordNoticeSeconds);
        };
        // The hook is a child of the container, which outlives every call it makes on it.
        auto* hook = new RunnerHook(*hotAir, std::move(host));
        hotAir->SetObserver(hook);

        console.SetCloseGuard([&console, hotAir, hook] {
            return StopRunBeforeClose(console, *hotAir, hook->watcher());
        });
    }
}
