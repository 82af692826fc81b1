/*
 * Builds the guard that is asked when the console closes during a settings task. It gets the
 * user's consent where needed, interrupts the dialog's run, keeps the event loop turning until the
 * run is over or the wait is used up, and returns a line telling how far the run came.
 */
#include "settings_close_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

#include "prompts.h"
#include "settings_dlg.h"

namespace {

// Long enough for the command under way, a read's second try and the closing pair, each with
// its one-second reply time-out.
constexpr qint64 kInterruptWaitMs = 10000;
constexpr int kWaitSliceMs = 50;

// "settings apply interrupted: address 001: interrupted after 12 of 44 commands (station left
// out of profile mode, ...); 2 stations not reached", from the run's own reports.
QString InterruptedLine(const QString& task, const std::vector<StationReport>& reports) {
    // Searched from the end, since stations not reached are reported as Stopped: with written,
    // failed, stopped, stopped the second is named and "2 not reached" is added.
    const auto underWay =
        std::find_if(reports.rbegin(), reports.rend(),
                     [](const StationReport& r) { return r.outcome != StationOutcome::Stopped; });
    // Reached with an empty list too, as when the task was still waiting for the link: Begin has
    // cleared the reports by then.
    if (underWay == reports.rend()) {
        return task + QStringLiteral(" called off before it sent anything");
    }
    QString line =
        QStringLiteral("%1 interrupted: address %2: %3")
            .arg(task, QString::asprintf("%03d", underWay->address), ResultText(*underWay));
    if (!underWay->leftState.isEmpty()) {
        line += QStringLiteral(" (") + underWay->leftState + QLatin1Char(')');
    }
    const auto notReached =
        std::count_if(reports.begin(), reports.end(),
                      [](const StationReport& r) { return r.outcome == StationOutcome::Stopped; });
    if (notReached > 0) {
        line += QStringLiteral("; %1 not reached").arg(notReached);
    }
    return line;
}

}  // namespace

CloseGuard SettingsCloseGuard(CSettingsDlg& dialog, IPrompts& prompts,
                              std::function<void(const QString&)> reportFailure) {
    return [&dialog, &prompts, reportFailure](CloseCause cause) -> CloseGuardOutcome {
        if (!dialog.IsRunning()) {
            return {};
        }
        const QString task = dialog.TaskName();
        if (cause == CloseCause::User &&
            prompts.Question(task + QStringLiteral(" under way, stop it and close?"),
                             QStringLiteral("warning")) != IPrompts::Answer::Ok) {
            return {false, {}};
        }
        dialog.Interrupt();
        QElapsedTimer waited;
        waited.start();
        // Replies and the dialog's queued OnFinished arrive through the event loop, so a plain
        // sleep here would keep the run from ever ending.
        while (dialog.IsRunning() && waited.elapsed() < kInterruptWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
        }
        if (dialog.IsRunning()) {
            const QString line = task + QStringLiteral(
                                            " did not end after its interruption: the "
                                            "station may be left half written (a 7640 "
                                            "in profile mode)");
            if (reportFailure) {
                reportFailure(line);
            }
            // The close goes ahead even so; only the user's refusal above holds it back.
            return {true, {line}};
        }
        return {true, {InterruptedLine(task, dialog.lastReports())}};
    };
}
