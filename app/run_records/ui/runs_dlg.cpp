/*
 * Shows the kept runs in a filterable list with the curve and figures of the chosen one, and edits
 * the limits and note for the next runs. Refresh reads the records into all_, ApplyFilters builds
 * shown_, running_ and the rows of list_ from them, and ShowSelected fills the detail side. Those
 * three share one index, so they must be rebuilt together. Changed limits go both to the watcher
 * and to the settings, from which LoadRunJudging returns them at a later start.
 */
#include "runs_dlg.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "run_files.h"
#include "run_progress.h"
#include "run_report.h"
#include "run_watcher.h"
#include "run_writer.h"

namespace {

constexpr const char* kSettingsGroup = "RunRecords";
constexpr const char* kSizeKey = "windowSize";
constexpr int kRunningRefreshMs = 5000;
const QSize kDefaultSize(980, 600);

// Kept in ~/.config/ZR_Tool/run_records.conf, for the console and every later start.
class RunRecordSettings : public QSettings {
  public:
    // The group opened here stays open for the object's lifetime, so the users of this class give
    // bare keys.
    RunRecordSettings() : QSettings(QStringLiteral("ZR_Tool"), QStringLiteral("run_records")) {
        beginGroup(QLatin1String(kSettingsGroup));
    }
};

// A record without a valid start time shows a dash instead of an empty cell.
QString Started(const RunRecord& r) {
    return r.started.isValid() ? r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QStringLiteral("-");
}

// Said of a run kept in the fallback folder, in the list and with its figures.
constexpr const char* kFellBackMark = " (fallback folder)";

QString FellBackText(const StoredRun& run) {
    return QStringLiteral("Kept in %1: the recording folder could not take it").arg(run.folder);
}

// Used in place of FiguresText while a run goes on: it gives the sample count so far and leaves
// out verdict, deviation and peak, which are not final yet.
QString RunningText(const StoredRun& run) {
    const RunRecord& r = run.record;
    QStringList lines;
    lines << QStringLiteral("RUNNING: profile %1 since %2, %3 samples so far")
                 .arg(r.profileNumber)
                 .arg(Started(r))
                 .arg(r.samples.size());
    lines << QStringLiteral("Station %1 at %2 (%3), serial %4")
                 .arg(r.station.model)
                 .arg(r.station.address)
                 .arg(r.station.interfaceName, r.station.serial);
    if (!r.note.isEmpty()) {
        lines << QStringLiteral("Note: %1").arg(r.note);
    }
    if (run.fellBack) {
        lines << FellBackText(run);
    }
    return lines.join(QLatin1Char('\n'));
}

// The tolerance and threshold printed are those kept in the record, not the ones now set for the
// next runs. Lines whose value is absent are left out altogether.
QString FiguresText(const StoredRun& run) {
    const RunRecord& r = run.record;
    const RunVerdict& v = run.verdict;
    const QString unit = UnitLetter(r.station.unit);
    QStringList lines;
    // The parentheses matter: + binds tighter than ?:, so without them the reason would follow
    // FAIL only.
    lines << (v.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")) + QStringLiteral(": ") +
                 v.reason;
    lines << QStringLiteral("Station %1 at %2 (%3), serial %4")
                 .arg(r.station.model)
                 .arg(r.station.address)
                 .arg(r.station.interfaceName, r.station.serial);
    lines << QStringLiteral("Profile %1, started %2, %3")
                 .arg(r.profileNumber)
                 .arg(Started(r), RunEndText(r.end));
    // The deviation carries its sign and one decimal, so 4.26 reads +4.3 and shows on which side
    // of the plan it lay.
    if (v.maxDeviation) {
        lines << QStringLiteral("Largest deviation %1 %2 at %3 s")
                     .arg(QString::asprintf("%+.1f", *v.maxDeviation), unit,
                          RunSecondsText(v.maxDeviationAt));
    }
    lines << QStringLiteral("Outside +-%1 %2: %3 s")
                 .arg(r.judging.tolerance)
                 .arg(unit, RunSecondsText(v.outsideSeconds));
    if (v.peak) {
        lines << QStringLiteral("Peak %1 %2 at %3 s")
                     .arg(*v.peak)
                     .arg(unit, RunSecondsText(v.peakAt));
    }
    // Needs both a threshold in the record and a time measured against it; either one missing
    // drops the line.
    if (r.judging.threshold && v.aboveThresholdSeconds) {
        lines << QStringLiteral("Above %1 %2: %3 s")
                     .arg(*r.judging.threshold)
                     .arg(unit, RunSecondsText(*v.aboveThresholdSeconds));
    }
    if (!r.note.isEmpty()) {
        lines << QStringLiteral("Note: %1").arg(r.note);
    }
    if (run.fellBack) {
        lines << FellBackText(run);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Each limit is checked by itself, so one bad entry does not discard the other. A missing or
// unreadable value clears ok and leaves what RunJudging starts with.
RunJudging LoadRunJudging() {
    RunRecordSettings settings;
    RunJudging j;
    bool ok = false;
    const int tolerance = settings.value(QStringLiteral("tolerance")).toInt(&ok);
    // The same range as the tolerance box in BuildLayout; keep the two in step, or a value that
    // can be set there would be ignored at the next start.
    if (ok && tolerance >= 1 && tolerance <= 500) {
        j.tolerance = tolerance;
    }
    const int threshold = settings.value(QStringLiteral("threshold")).toInt(&ok);
    // A stored 0 is how SaveRunJudging writes "no threshold"; it fails the lower bound here, so
    // j.threshold is not assigned.
    if (ok && threshold >= 1 && threshold <= 1000) {
        j.threshold = threshold;
    }
    return j;
}

void SaveRunJudging(const RunJudging& judging) {
    RunRecordSettings settings;
    settings.setValue(QStringLiteral("tolerance"), judging.tolerance);
    settings.setValue(QStringLiteral("threshold"), judging.threshold.value_or(0));
}

CRunsDlg::CRunsDlg(QString recordFolder, RunWatcher* watcher, Opener opener, QWidget* parent)
    : QDialog(parent),
      recordFolder_(std::move(recordFolder)),
      watcher_(watcher),
      opener_(std::move(opener)) {
    setObjectName(QStringLiteral("CRunsDlg"));
    setWindowTitle(QStringLiteral("Runs"));
    // An empty std::function would throw when called, so Open can rely on opener_ being set.
    if (!opener_) {
        opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    // Must come before Refresh, which fills the widgets created here.
    BuildLayout();
    const QSize size = RunRecordSettings().value(QLatin1String(kSizeKey)).toSize();
    // With nothing stored toSize() gives an invalid size, and the default is used.
    resize(size.isValid() && !size.isEmpty() ? size : kDefaultSize);
    // Read back after the resize, as the size in effect is what hideEvent compares with. The
    // this-> is needed because the local variable hides the method.
    openedSize_ = this->size();
    runningRefresh_.setInterval(kRunningRefreshMs);
    connect(&runningRefresh_, &QTimer::timeout, this, &CRunsDlg::Refresh);
    Refresh();
}

void CRunsDlg::hideEvent(QHideEvent* event) {
    // A window left at its opening size writes nothing, so the default is not stored as if it had
    // been chosen.
    if (size() != openedSize_) {  // the user resized it
        RunRecordSettings().setValue(QLatin1String(kSizeKey), size());
    }
    QDialog::hideEvent(event);
}

// An index past the end counts as not running, so callers need no range check of their own.
bool CRunsDlg::Running(size_t index) const {
    return index < running_.size() && running_[index];
}

void CRunsDlg::BuildLayout() {
    serial_ = new QComboBox(this);
    serial_->setObjectName(QStringLiteral("list_Serial"));
    serial_->setAccessibleName(QStringLiteral("Serial"));
    verdict_ = new QComboBox(this);
    verdict_->setObjectName(QStringLiteral("list_Verdict"));
    verdict_->setAccessibleName(QStringLiteral("Verdict"));
    // ApplyFilters goes by these positions: 1 is Pass, 2 is Fail, anything else is All.
    verdict_->addItems({QStringLiteral("All"), QStringLiteral("Pass"), QStringLiteral("Fail")});
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setObjectName(QStringLiteral("button_Refresh"));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("list_Runs"));
    list_->setAccessibleName(QStringLiteral("Runs"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Started"), QStringLiteral("Profile"),
                            QStringLiteral("Serial"), QStringLiteral("Verdict"),
                            QStringLiteral("Ended"), QStringLiteral("Note")});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    curve_ = new QLabel(this);
    curve_->setObjectName(QStringLiteral("image_Curve"));
    curve_->setAccessibleName(QStringLiteral("Curve"));
    // Sized from the image of an empty record, so the label takes its full space before a run is
    // chosen.
    curve_->setFixedSize(RunCurveImage(RunRecord{}).size());
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("value_Figures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped, and scrolled when long: what a run shows never resizes the window.
    figures_->setWordWrap(true);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    openReport_ = new QPushButton(QStringLiteral("Open PDF"), this);
    openReport_->setObjectName(QStringLiteral("button_Open_PDF"));
    openFolder_ = new QPushButton(QStringLiteral("Open folder"), this);
    openFolder_->setObjectName(QStringLiteral("button_Open_folder"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("value_Status"));
    status_->setWordWrap(true);
    // With the width ignored, a long folder path or list of left-out records wraps instead of
    // widening the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    tolerance_ = new QSpinBox(this);
    tolerance_->setObjectName(QStringLiteral("edit_Tolerance"));
    tolerance_->setAccessibleName(QStringLiteral("Tolerance"));
    tolerance_->setRange(1, 500);
    tolerance_->setPrefix(QStringLiteral("+-"));
    threshold_ = new QSpinBox(this);
    threshold_->setObjectName(QStringLiteral("edit_Threshold"));
    threshold_->setAccessibleName(QStringLiteral("Threshold"));
    threshold_->setRange(0, 1000);
    // The special text stands for the minimum, so 0 reads "none"; OnJudgingChanged turns that 0
    // into an absent threshold.
    threshold_->setSpecialValueText(QStringLiteral("none"));
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("edit_Note"));
    note_->setAccessibleName(QStringLiteral("Note"));
    // Filled in before the signals are connected below. Otherwise setting the tolerance would call
    // OnJudgingChanged while the threshold box still stood at 0, and the stored threshold would be
    // overwritten.
    if (watcher_ != nullptr) {
        tolerance_->setValue(watcher_->judging().tolerance);
        threshold_->setValue(watcher_->judging().threshold.value_or(0));
        note_->setText(watcher_->note());
    }
    auto* nextRun = new QGroupBox(QStringLiteral("Next runs"), this);
    nextRun->setObjectName(QStringLiteral("group_Next_runs"));
    // Without a watcher there is no next run to set up, so the group is greyed out; the handlers
    // check for null as well.
    nextRun->setEnabled(watcher_ != nullptr);
    auto* nextForm = new QFormLayout(nextRun);
    nextForm->addRow(QStringLiteral("Tolerance:"), tolerance_);
    nextForm->addRow(QStringLiteral("Threshold:"), threshold_);
    nextForm->addRow(QStringLiteral("Note:"), note_);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Serial:"), this));
    filters->addWidget(serial_, 1);
    filters->addWidget(new QLabel(QStringLiteral("Verdict:"), this));
    filters->addWidget(verdict_);
    filters->addWidget(refresh_);

    auto* detail = new QVBoxLayout;
    detail->addWidget(curve_);
    auto* figuresArea = new QScrollArea(this);
    // Lets the label follow the width of the scroll area, which word wrap needs in order to break
    // long lines.
    figuresArea->setWidgetResizable(true);
    figuresArea->setFrameShape(QFrame::NoFrame);
    figuresArea->setWidget(figures_);
    detail->addWidget(figuresArea, 1);
    auto* open = new QHBoxLayout;
    open->addWidget(openReport_);
    open->addWidget(openFolder_);
    open->addStretch(1);
    detail->addLayout(open);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(filters);
    left->addWidget(list_, 1);
    left->addWidget(nextRun);
    body->addLayout(left, 1);
    body->addLayout(detail);

    auto* column = new QVBoxLayout(this);
    column->addLayout(body, 1);
    column->addWidget(status_);

    connect(serial_, &QComboBox::currentIndexChanged, this, &CRunsDlg::ApplyFilters);
    connect(verdict_, &QComboBox::currentIndexChanged, this, &CRunsDlg::ApplyFilters);
    connect(refresh_, &QPushButton::clicked, this, &CRunsDlg::Refresh);
    connect(list_, &QTreeWidget::currentItemChanged, this, &CRunsDlg::ShowSelected);
    connect(openReport_, &QPushButton::clicked, this, &CRunsDlg::OnOpenReport);
    connect(openFolder_, &QPushButton::clicked, this, &CRunsDlg::OnOpenFolder);
    connect(tolerance_, &QSpinBox::valueChanged, this, &CRunsDlg::OnJudgingChanged);
    connect(threshold_, &QSpinBox::valueChanged, this, &CRunsDlg::OnJudgingChanged);
    // The note goes to the watcher at every change of the text; unlike the limits, it is not
    // written to the settings here.
    connect(note_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (watcher_ != nullptr) {
            watcher_->SetNote(text);
        }
    });
}

// Rereads the records and rebuilds the serial list from them, then lets ApplyFilters redo the
// rows. shown_ and the rows stay as they were until then, so the chosen run can still be looked up
// there.
void CRunsDlg::Refresh() {
    QStringList skipped;
    all_ = ListRunsWithFallback(recordFolder_, &skipped);
    // Row 0 is "All" and is remembered as an empty text, apart from any real serial.
    const QString chosen = serial_->currentIndex() > 0 ? serial_->currentText() : QString();
    QStringList serials;
    for (const StoredRun& run : all_) {
        // Each serial is listed once, and runs without one add no entry.
        if (!run.record.station.serial.isEmpty() && !serials.contains(run.record.station.serial)) {
            serials << run.record.station.serial;
        }
    }
    serials.sort();
    {
        // Clearing and refilling the box would otherwise fire currentIndexChanged and run
        // ApplyFilters on a half-built list.
        const QSignalBlocker block(serial_);
        serial_->clear();
        serial_->addItem(QStringLiteral("All"));
        serial_->addItems(serials);
        // findText gives -1 when the remembered serial is gone or "All" was chosen, and max turns
        // that into row 0, "All".
        serial_->setCurrentIndex(std::max(0, serial_->findText(chosen)));
    }
    const auto fellBack =
        std::count_if(all_.begin(), all_.end(), [](const StoredRun& run) { return run.fellBack; });
    QString where = QStringLiteral("%1 runs in %2").arg(all_.size()).arg(recordFolder_);
    // The two counts are kept apart: of 12 runs with 3 in the fallback folder, the text names 9
    // and 3.
    if (fellBack > 0) {
        where = QStringLiteral("%1 runs in %2, %3 in %4 (fallback folder)")
                    .arg(all_.size() - static_cast<size_t>(fellBack))
                    .arg(recordFolder_)
                    .arg(fellBack)
                    .arg(FallbackRecordFolder());
    }
    // Both texts go in with a single arg call, so a percent sign followed by a digit in a path is
    // not taken for a place marker.
    status_->setText(
        skipped.isEmpty()
            ? where
            : QStringLiteral("%1; left out: %2").arg(where, skipped.join(QStringLiteral("; "))));
    // Called directly because the box's signal was blocked above.
    ApplyFilters();
}

// Rebuilds shown_, running_ and the rows from all_ without reading the disk, then restores the
// choice and shows it.
void CRunsDlg::ApplyFilters() {
    const QString serial = serial_->currentIndex() > 0 ? serial_->currentText() : QString();
    const VerdictFilter verdict = verdict_->currentIndex() == 1   ? VerdictFilter::Pass
                                  : verdict_->currentIndex() == 2 ? VerdictFilter::Fail
                                                                  : VerdictFilter::All;
    // The folder is copied now because Selected points into shown_, which is cleared below. The
    // folder identifies the run even when its row changes.
    const StoredRun* chosen = Selected();
    const QString chosenFolder = chosen != nullptr ? chosen->folder : QString();
    // The folder of the run this program is recording, or empty when there is none.
    const QString recording = watcher_ != nullptr && watcher_->current() != nullptr
                                  ? watcher_->current()->folder()
                                  : QString();
    // Taken once, so all runs of this pass are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    shown_.clear();
    running_.clear();
    bool elsewhere = false;  // a run of another program goes on
    for (StoredRun& run : FilterRuns(all_, serial, verdict)) {
        const bool going = RunGoingOn(run, recording, now);
        if (going && verdict == VerdictFilter::Fail) {
            continue;  // no verdict yet
        }
        // Only runs of other programs need the timer, since the console calls Refresh for its own.
        // Runs skipped by the Fail filter do not reach this line and so do not keep the timer
        // going.
        elsewhere = elsewhere || (going && !SameRunFolder(run.folder, recording));
        shown_.push_back(std::move(run));
        running_.push_back(going);
    }
    // Starting a timer that already runs restarts it, so the interval counts from the latest
    // rebuild.
    if (elsewhere) {
        runningRefresh_.start();
    } else {
        runningRefresh_.stop();
    }
    // Holds until the method returns. Without it, clearing the rows and setting the current one
    // would call ShowSelected while the list and shown_ do not match.
    const QSignalBlocker block(list_);
    list_->clear();
    // The first row is the default, -1 when nothing is shown. If the chosen run was in row 2 and a
    // new run goes in above it, the folder match below moves the selection to row 3.
    int select = shown_.empty() ? -1 : 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
        const RunRecord& r = shown_[i].record;
        const QString state = running_[i]              ? QStringLiteral("running")
                              : shown_[i].verdict.pass ? QStringLiteral("pass")
                                                       : QStringLiteral("fail");
        const QString started =
            shown_[i].fellBack ? Started(r) + QLatin1String(kFellBackMark) : Started(r);
        auto* item = new QTreeWidgetItem(
            {started, QString::number(r.profileNumber), r.station.serial, state,
             running_[i] ? QStringLiteral("running") : RunEndText(r.end), r.note});
        if (shown_[i].fellBack) {
            item->setToolTip(0, FellBackText(shown_[i]));
        }
        list_->addTopLevelItem(item);
        if (!chosenFolder.isEmpty() && shown_[i].folder == chosenFolder) {
            select = static_cast<int>(i);
        }
    }
    if (select >= 0) {
        list_->setCurrentItem(list_->topLevelItem(select));
    }
    // Needed as the list's signals are blocked; it also empties the detail side when no row is
    // left.
    ShowSelected();
}

// The pointer leads into shown_ and holds only until the next ApplyFilters. With no current row
// the index is -1 and the result is null.
const StoredRun* CRunsDlg::Selected() const {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    if (index < 0 || index >= static_cast<int>(shown_.size())) {
        return nullptr;
    }
    return &shown_[static_cast<size_t>(index)];
}

void CRunsDlg::ShowSelected() {
    const StoredRun* run = Selected();
    // Enabled for any chosen run, even if its PDF does not exist; Open then says so in the status
    // line.
    openReport_->setEnabled(run != nullptr);
    openFolder_->setEnabled(run != nullptr);
    if (run == nullptr) {
        curve_->clear();
        figures_->clear();
        return;
    }
    curve_->setPixmap(QPixmap::fromImage(RunCurveImage(run->record)));
    // Selected returns an element of shown_, so the distance from its start is the row, which also
    // indexes running_.
    const auto index = static_cast<size_t>(run - shown_.data());
    figures_->setText(Running(index) ? RunningText(*run) : FiguresText(*run));
}

// Reports a missing path and a failed opener separately. The message replaces the run counts in
// the status line until the next Refresh.
void CRunsDlg::Open(const QString& path) {
    if (!QFileInfo::exists(path)) {
        status_->setText(QStringLiteral("%1 does not exist").arg(path));
        return;
    }
    if (!opener_(QUrl::fromLocalFile(path))) {
        status_->setText(QStringLiteral("no program opened %1").arg(path));
    }
}

void CRunsDlg::OnOpenReport() {
    if (const StoredRun* run = Selected()) {
        Open(run->folder + QLatin1Char('/') + QLatin1String(kRunReportFile));
    }
}

void CRunsDlg::OnOpenFolder() {
    if (const StoredRun* run = Selected()) {
        Open(run->folder);
    }
}

// Called for either box and builds both limits afresh from the two. A tolerance of 5 with a
// threshold of 0 gives the watcher 5 and no threshold, and the settings store 5 and 0.
void CRunsDlg::OnJudgingChanged() {
    if (watcher_ == nullptr) {
        return;
    }
    RunJudging j;
    j.tolerance = tolerance_->value();
    if (threshold_->value() > 0) {
        j.threshold = threshold_->value();
    }
    watcher_->SetJudging(j);
    SaveRunJudging(j);
}
