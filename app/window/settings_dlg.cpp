/*
 * Runs one settings task at a time, a save to a file, a compare with a file or an apply to a range
 * of addresses, and shows the outcome in a table. StartSave, StartCompare and StartApply hand
 * Begin a starter; StartWhenIdle waits for a gap between exchanges, then creates link and run. The
 * run reports through callbacks: progress, OnStationDone for a station, and a queued OnFinished,
 * which sums up and lets both go. The run uses the link, so it is created after it and destroyed
 * before it.
 */
#include "settings_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "console_core.h"
#include "console_settings_link.h"
#include "prompts.h"
#include "settings_backup.h"
#include "settings_file.h"
#include "settings_save.h"

namespace {

// Background of compare rows that differ, and of station lines whose outcome is neither Written
// nor Matching.
const QColor kDifferent(255, 214, 214);
const QString kPortClosed = QStringLiteral("communication port is close!");
// 100 tries, 20 ms apart: a start waits about two seconds for the link before it is refused.
constexpr int kIdleTries = 100;
constexpr int kIdleTryMs = 20;

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Pads to three digits: 7 becomes "007".
QString Address(int address) {
    return QString::asprintf("%03d", address);
}

// OnStationDone cuts this text at its first comma to drop the model and address, so the order of
// the parts and that comma matter.
QString Describe(const StationSettings& s) {
    return QStringLiteral("%1 at address %2, SN %3, VN %4, unit %5")
        .arg(ModelNumber(s.model), Address(s.address), s.serialText, s.versionText,
             UnitText(s.unit));
}

}  // namespace

CSettingsDlg::CSettingsDlg(ConsoleCore& core, IPrompts& prompts, const IClock& clock,
                           QWidget* parent)
    : QDialog(parent), core_(core), prompts_(prompts), clock_(clock) {
    setObjectName(QStringLiteral("SettingsDlg"));
    setWindowTitle(QStringLiteral("Station settings"));
    // The console's pages stay out of reach while a run has the link: a toolbar read started
    // now could not send and would leave its sequence pending.
    setWindowModality(Qt::ApplicationModal);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("SettingsStatus"));
    status_->setWordWrap(true);
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("SettingsProgress"));
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("SettingsTable"));
    table_->setAccessibleName(QStringLiteral("Settings"));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("SettingsStop"));
    stop_->setEnabled(false);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("SettingsClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addWidget(stop_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    connect(stop_, &QPushButton::clicked, this, [this] {
        // The run only takes note of the request and stays alive; it is OnFinished that removes it
        // later.
        if (run_) {
            run_->RequestStop();
            progress_->setText(progress_->text() +
                               QStringLiteral(" - stopping after this station"));
            stop_->setEnabled(false);
        }
    });
    connect(close_, &QPushButton::clicked, this, &CSettingsDlg::close);
    // The console may go first (this window is its child): drop the run without calling back.
    connect(&core_, &QObject::destroyed, this, [this] {
        if (link_) {
            link_->Forget();
        }
        run_.reset();
        link_.reset();
    });
}

CSettingsDlg::~CSettingsDlg() {
    // The run goes before the link it uses.
    run_.reset();
    link_.reset();
}

void CSettingsDlg::closeEvent(QCloseEvent* event) {
    // The link is lent until the run is over: a run is stopped, not abandoned.
    if (run_) {
        // A click on a disabled button does nothing. So closing during an apply asks for a stop,
        // while during a save or compare, where Stop stays disabled, the close is just ignored
        // until the run is over.
        stop_->click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape comes in here without passing closeEvent, so it needs its own check; during a run it has
// no effect and asks for no stop.
void CSettingsDlg::reject() {
    if (!run_) {
        QDialog::reject();
    }
}

void CSettingsDlg::Refuse(const QString& text) {
    prompts_.Message(text, kAppCaption);
}

// True means the task was accepted, not that it runs: the start can still fail in StartWhenIdle,
// which then tells the user itself.
bool CSettingsDlg::Begin(Task task, Starter start) {
    if (IsRunning()) {
        return false;
    }
    if (!core_.isOpen()) {
        Refuse(kPortClosed);
        return false;
    }
    if (core_.fileRun().fileSending) {
        Refuse(QStringLiteral("a command file is being sent: stop it first"));
        return false;
    }
    task_ = task;
    starter_ = std::move(start);
    // clear() removes items and headers but keeps the table's dimensions, hence the separate row
    // count.
    table_->clear();
    table_->setRowCount(0);
    progress_->clear();
    stop_->setEnabled(false);
    waiting_ = true;
    lastReports_.clear();
    show();
    raise();
    // Each start gets its own number, so a timer left over from an earlier one is recognised:
    // begun as 1, called off (2), begun again as 3, the old timer still carries 1 and returns.
    StartWhenIdle(++startTries_, kIdleTries);
    return true;
}

void CSettingsDlg::StartWhenIdle(int tries, int triesLeft) {
    if (!waiting_ || tries != startTries_) {
        return;  // called off
    }
    // A reply still on its way belongs to a page's read sequence, which must get its next turn:
    // the link is taken between two exchanges only.
    if (core_.HasSingleInFlight()) {
        if (triesLeft <= 0) {
            waiting_ = false;
            Refuse(QStringLiteral("the station does not finish its exchange: try again"));
            return;
        }
        // With this window as the timer's context, a try still pending is dropped when the window
        // is destroyed.
        QTimer::singleShot(kIdleTryMs, this,
                           [this, tries, triesLeft] { StartWhenIdle(tries, triesLeft - 1); });
        return;
    }
    waiting_ = false;
    // Asked again after Begin's check, because the port may have closed during the wait.
    if (!core_.isOpen()) {
        Refuse(kPortClosed);
        return;
    }
    link_ = std::make_unique<ConsoleSettingsLink>(core_);
    run_ = std::make_unique<SettingsRun>(*link_, clock_);
    SettingsRun::Callbacks callbacks{
        [this](const SettingsProgress& p) { progress_->setText(p.Text()); },
        [this](const StationReport& r) { OnStationDone(r); },
        [this] {
            // Called from inside the run: let it return first.
            QMetaObject::invokeMethod(
                this, [this] { OnFinished(); }, Qt::QueuedConnection);
        },
        {}};
    // The backup callback is set only for an apply whose file path is known. On success the text
    // becomes the backup's path; on failure it stays as KeepBackup left it and false is returned.
    if (task_ == Task::Apply && !appliedPath_.isEmpty()) {
        callbacks.backup = [this](const StationSettings& current, QString* text) {
            const std::optional<QString> path = KeepBackup(appliedPath_, current, text);
            if (path) {
                *text = *path;
            }
            return path.has_value();
        };
    }
    run_->SetCallbacks(std::move(callbacks));
    QString error;
    // A starter that fails gives its reason in error. Run and link are dropped at once, and
    // runFinished is not emitted for such a start.
    if (!starter_(*run_, &error)) {
        run_.reset();
        link_.reset();
        Refuse(error);
        return;
    }
    // Stop takes effect after a station, so it is offered only for an apply, which can cover
    // several; a save or compare reads a single address.
    stop_->setEnabled(task_ == Task::Apply);
}

bool CSettingsDlg::StartSave(StationModel model, int address, const QString& path) {
    savePath_ = path;
    file_.reset();
    status_->setText(QStringLiteral("Reading the %1 at address %2 into %3")
                         .arg(ModelNumber(model), Address(address), path));
    // The starter may be called after this method has returned, so it holds copies; nullopt means
    // there is no file to compare the values with.
    return Begin(Task::Save, [model, address](SettingsRun& run, QString* error) {
        return run.StartRead(model, address, std::nullopt, error);
    });
}

bool CSettingsDlg::StartCompare(StationModel model, int address, const StationSettings& file) {
    file_ = file;
    status_->setText(QStringLiteral("File: %1, saved %2\nStation: address %3")
                         .arg(Describe(file), file.time.toString(Qt::ISODate), Address(address)));
    return Begin(Task::Compare, [model, address, file](SettingsRun& run, QString* error) {
        return run.StartRead(model, address, file, error);
    });
}

bool CSettingsDlg::StartApply(StationModel model, const StationSettings& file, int first, int last,
                              const QString& appliedPath) {
    file_ = file;
    appliedPath_ = appliedPath;
    // A last address below the first is shown as the first: 5 to 3 reads "005 to 005".
    status_->setText(QStringLiteral("Writing %1 to addresses %2 to %3")
                         .arg(Describe(file), Address(first), Address(std::max(first, last))));
    table_->setColumnCount(3);
    return Begin(Task::Apply, [model, file, first, last](SettingsRun& run, QString* error) {
        return run.StartApply(file, model, first, last, error);
    });
}

// A successful read fills the whole table, with values for a save and with rows for a compare. An
// apply adds one line per report, and a save or compare that failed gets such a line too, from the
// check at the end.
void CSettingsDlg::OnStationDone(const StationReport& report) {
    switch (task_) {
        case Task::Save:
            if (report.outcome == StationOutcome::Read) {
                ShowValues(report.settings);
            }
            break;
        case Task::Compare:
            if (report.outcome == StationOutcome::Matching ||
                report.outcome == StationOutcome::Different) {
                // Keeps what follows the first comma, "SN ..., VN ..., unit ...", because the
                // status line already ends with the station's address.
                status_->setText(status_->text() + QStringLiteral(", ") +
                                 Describe(report.settings).section(QLatin1Char(','), 1).trimmed());
                ShowRows(report.rows);
            }
            break;
        case Task::Apply:
            AddStationLine(report);
            // The pages must not go on with the values from before: a shortcut button would
            // show and send them.
            if ((report.outcome == StationOutcome::Written ||
                 report.outcome == StationOutcome::Different) &&
                report.address == core_.stationAddress() && readBackSink_) {
                // Different is passed on as well as Written: the pages need the station's values
                // even where they are not the file's. Reports for other addresses are left out, as
                // the pages show the console's current station.
                readBackSink_(report.settings);
            }
            break;
    }
    if (task_ != Task::Apply && report.outcome != StationOutcome::Read &&
        report.outcome != StationOutcome::Matching && report.outcome != StationOutcome::Different) {
        AddStationLine(report);
    }
}

// The close guard begins its question and its report line with this name.
QString CSettingsDlg::TaskName() const {
    switch (task_) {
        case Task::Save:
            return QStringLiteral("settings save");
        case Task::Compare:
            return QStringLiteral("settings compare");
        case Task::Apply:
            break;
    }
    return QStringLiteral("settings apply");
}

// A run is only asked to end here and goes later through OnFinished. A task still waiting for the
// link is called off on the spot: raising startTries_ makes its pending timer stale, and no
// runFinished follows. With neither, nothing happens.
void CSettingsDlg::Interrupt() {
    if (run_) {
        run_->Interrupt();
        progress_->setText(progress_->text() +
                           QStringLiteral(" - interrupting after the command under way"));
        stop_->setEnabled(false);
        return;
    }
    if (waiting_) {
        waiting_ = false;
        ++startTries_;
        progress_->setText(OutcomeText(StationOutcome::Stopped));
    }
}

void CSettingsDlg::OnFinished() {
    // The call was queued, so the run may have been dropped before it arrives.
    if (!run_) {
        return;
    }
    // Copied before the run that made the reports is destroyed.
    const std::vector<StationReport> reports = run_->Reports();
    lastReports_ = reports;
    run_.reset();
    // The link is given back before the file is written and runFinished goes out, so a slot on
    // that signal finds no run left.
    link_.reset();
    stop_->setEnabled(false);

    QString summary;
    if (task_ == Task::Apply) {
        summary = ApplySummaryText(reports);
    } else if (reports.empty()) {
        // No report at all means the run ended before any station was dealt with; the branches
        // below rely on a first report being there.
        summary = OutcomeText(StationOutcome::Stopped);
    } else if (task_ == Task::Save && reports.front().outcome == StationOutcome::Read) {
        // The file is written only after a read that succeeded, so an interrupted or failed one
        // leaves the file at that path untouched. SaveSettingsFile returns a text only on failure.
        if (const std::optional<QString> failure =
                SaveSettingsFile(savePath_, reports.front().settings)) {
            summary = *failure;
            Refuse(summary);
        } else {
            summary = QStringLiteral("saved to %1").arg(savePath_);
        }
    } else if (task_ == Task::Compare && (reports.front().outcome == StationOutcome::Matching ||
                                          reports.front().outcome == StationOutcome::Different)) {
        summary = reports.front().outcome == StationOutcome::Different
                      ? QStringLiteral("differences found (marked *)")
                      : QStringLiteral("the station matches the file");
    } else {
        summary = ResultText(reports.front());
    }
    progress_->setText(summary);
    emit runFinished();
}

void CSettingsDlg::ShowValues(const StationSettings& settings) {
    table_->setColumnCount(2);
    // An earlier compare may have left columns on automatic widths; Interactive lets the resize at
    // the end take effect.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->setHorizontalHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    std::vector<std::pair<QString, QString>> lines{
        {QStringLiteral("Unit"), UnitText(settings.unit)}};
    for (const SettingValue& v : settings.values) {
        lines.push_back({v.name, QString::number(v.value)});
    }
    for (const ProfileSetting& p : settings.profiles) {
        lines.push_back({QString::asprintf("Profile %02d", p.number), ProfileText(p)});
    }
    // The rows must exist before setItem, which ignores a cell outside the table. The unit takes
    // one row, so 5 values and 3 profiles need 9.
    table_->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->setItem(row, 0, Cell(lines[row].first));
        table_->setItem(row, 1, Cell(lines[row].second));
    }
    table_->resizeColumnsToContents();
}

void CSettingsDlg::ShowRows(const std::vector<CompareRow>& rows) {
    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Setting"), QStringLiteral("File"), QStringLiteral("Station")});
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const CompareRow& r = rows[static_cast<size_t>(row)];
        const QString cells[] = {r.differs ? QStringLiteral("*") : QString(), r.name, r.fileText,
                                 r.stationText};
        for (int column = 0; column < 4; ++column) {
            QTableWidgetItem* item = Cell(cells[column]);
            if (r.differs) {
                item->setBackground(kDifferent);
            }
            // A long profile text is elided in its cell: the whole of it shows on hovering.
            item->setToolTip(cells[column]);
            table_->setItem(row, column, item);
        }
    }
    // "File" and "Station" share the width left: a long file text never pushes the station's
    // out of sight.
    QHeaderView* header = table_->horizontalHeader();
    // AddStationLine turns this stretch on for its last column; left on, it would interfere with
    // the widths set below.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    table_->setTextElideMode(Qt::ElideRight);
    // Without wrapping a long text stays on one line and ends in an ellipsis, so the rows keep
    // their height.
    table_->setWordWrap(false);
}

// Appends below the lines already there, so an apply builds up its list station by station; Begin
// empties the table for the next task.
void CSettingsDlg::AddStationLine(const StationReport& report) {
    // The table may still have the 2 columns of a save or the 4 of a compare.
    if (table_->columnCount() != 3) {
        table_->setColumnCount(3);
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Result"), QStringLiteral("Details")});
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, Cell(Address(report.address)));
    table_->setItem(row, 1, Cell(ResultText(report)));
    QString details = report.detail;
    if (!report.backupPath.isEmpty()) {
        // The separator appears only after a detail: "detail; backup: path", otherwise just
        // "backup: path".
        details += (details.isEmpty() ? QString() : QStringLiteral("; ")) +
                   QStringLiteral("backup: ") + report.backupPath;
    }
    table_->setItem(row, 2, Cell(details));
    table_->item(row, 2)->setToolTip(details);
    if (report.outcome != StationOutcome::Written && report.outcome != StationOutcome::Matching) {
        for (int column = 0; column < 3; ++column) {
            table_->item(row, column)->setBackground(kDifferent);
        }
    }
    table_->resizeColumnsToContents();
    // Comes after the fit to contents, so that the details column takes the width left over.
    table_->horizontalHeader()->setStretchLastSection(true);
}
