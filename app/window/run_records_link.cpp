/*
 * Walks the console's containers and gives each CRi7640_Dlg an observer that records its runs. The
 * observer gets its surroundings as callbacks in a RunRecordHost, so it reads the console only
 * when it needs a value. The console and the clock are held by reference or pointer and must
 * outlive the hooks.
 */
#include "run_records_link.h"

#include <QComboBox>

#include "7640/ri7640_dlg.h"
#include "clock.h"
#include "console_core.h"
#include "recorder.h"
#include "run_watcher.h"
#include "runner_hook.h"
#include "zr_tool_dlg.h"

namespace {

constexpr int kRunRecordNoticeSeconds = 5;

}  // namespace

void LinkRunRecords(CZR_ToolDlg& console, const IClock& clock) {
    // No count is needed: the first null container ends the walk, and other container types are
    // skipped.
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
        // Evaluated on each call, so address, interface, serial and version are those of that
        // moment.
        host.station = [&console, hotAir] {
            RunStation s;
            s.model = QStringLiteral("7640");
            s.address = console.core().stationAddress();
            s.interfaceName = console.controls().interface->currentText();
            s.serial = hotAir->State().serialText;
            s.version = hotAir->State().versionText;
            return s;
        };
        host.folder = [&console] { return console.recorder().recordFolder(); };
        host.clock = &clock;
        host.reportFailure = [&console](const QString& text) {
            console.ShowMessage(QStringLiteral("run record: ") + text, kRunRecordNoticeSeconds);
        };
        // The hook is a child of the container, which outlives every call it makes on it.
        hotAir->SetObserver(new RunnerHook(*hotAir, std::move(host)));
    }
}
