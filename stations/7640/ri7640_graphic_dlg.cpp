/*
 * Shows a profile's number, temperature, air and total time, and lets the user choose, run or stop
 * a profile. A timer ticks for the page's whole life, and each tick submits a status query only if
 * RunnerPollDue agrees. UpdateFromStation fills the labels and the list from State().record. The
 * user's actions go through the runner functions, which work on the same State() and Console(), so
 * this page keeps no run state of its own.
 */
#include "ri7640_graphic_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "command_set.h"
#include "console_services.h"
#include "model_table.h"
#include "page_controls.h"
#include "profile_runner.h"
#include "ri7640_page_keys.h"
#include "station_state.h"

namespace {

constexpr int kReplyTimeoutSeconds = 1;

// Entry 0 is profile 1; Selected() adds the 1 back.
QStringList ProfileNumbers() {
    QStringList items;
    for (int n = 1; n <= kProfileCount; ++n) {
        items << QString::number(n);
    }
    return items;
}

}  // namespace

CRi7640_GraphicDlg::CRi7640_GraphicDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CRi7640_GraphicDlg"));
    // Set before the timer starts, since OnTimer hands it to RunnerPollDue on every tick.
    pollingEnabled = 0;

    number_ = MakeDropDown(QStringLiteral("Profile"), 1109, ProfileNumbers(), this);
    run_ = MakeButton(QStringLiteral("Run"), QStringLiteral("Run"), 1110, this);
    stop_ = MakeButton(QStringLiteral("Stop"), QStringLiteral("Stop"), 1163, this);
    numberLabel_ = MakeLabel(QStringLiteral("Profile NO. "), QStringLiteral("Profile NO"), this);
    numberText_ = MakeValueText(QStringLiteral("Profile NO"), 1027, this);
    totalLabel_ = MakeLabel(QStringLiteral("TotalTime:"), QStringLiteral("TotalTime"), this);
    total_ = MakeValueText(QStringLiteral("TotalTime"), 1108, this);
    tempeLabel_ = MakeLabel(QStringLiteral("Tempe:"), QStringLiteral("Tempe"), this);
    tempe_ = MakeValueText(QStringLiteral("Tempe"), 1029, this);
    airLabel_ = MakeLabel(QStringLiteral("Air:"), QStringLiteral("Air"), this);
    air_ = MakeValueText(QStringLiteral("Air"), 1031, this);

    // The display selects the station's profile in the list; only a user's choice sends.
    connect(number_, &QComboBox::activated, this, &CRi7640_GraphicDlg::OnSelectionChange);
    connect(run_, &QPushButton::clicked, this, &CRi7640_GraphicDlg::OnRun);
    connect(stop_, &QPushButton::clicked, this, &CRi7640_GraphicDlg::OnStop);

    // Needs all the controls above, which it places through the member pointers.
    BuildLayout();

    // Runs for the page's whole life; OnTimer decides whether to ask.
    timer_ = new QTimer(this);
    // The page is the timer's parent, so the timer is deleted with it and needs no cleanup here.
    timer_->setInterval(kPollPeriodMs);
    connect(timer_, &QTimer::timeout, this, &CRi7640_GraphicDlg::OnTimer);
    timer_->start();
}

void CRi7640_GraphicDlg::BuildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(number_);
    top->addWidget(run_);
    top->addWidget(stop_);
    top->addStretch(1);

    auto* values = new QGridLayout;
    // Each pair becomes one grid row, caption in column 0 and value in column 1, in the order
    // listed.
    const std::pair<QLabel*, QLabel*> rows[] = {{numberLabel_, numberText_},
                                                {totalLabel_, total_},
                                                {tempeLabel_, tempe_},
                                                {airLabel_, air_}};
    int r = 0;
    for (const auto& [label, value] : rows) {
        values->addWidget(label, r, 0);
        values->addWidget(value, r, 1);
        ++r;
    }
    values->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(values);
    column->addStretch(1);
}

// Keys that TakeDialogKey does not take go on to the base class.
void CRi7640_GraphicDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeDialogKey(*event)) {
        CPollingPage::keyPressEvent(event);
    }
}

// Gives a profile number counted from 1, so index 2 means profile 3; empty when no entry is
// selected.
std::optional<int> CRi7640_GraphicDlg::Selected() const {
    const int index = number_->currentIndex();
    if (index < 0) {
        return std::nullopt;
    }
    return index + 1;
}

void CRi7640_GraphicDlg::OnTimer() {
    // Neither the address range nor the command-file sender stops this query.
    if (RunnerPollDue(State(), pollingEnabled)) {
        Console().SubmitCommand(kReadRunStatus, kReplyTimeoutSeconds);
    }
}

// Only the user's own choice in the list leads here, so the number passed on is one the list
// holds.
void CRi7640_GraphicDlg::OnSelectionChange() {
    if (const std::optional<int> n = Selected()) {
        ChooseRunnerProfile(State(), Console(), *n);
    }
}

// An empty selection is passed on as it is, so RunRunnerProfile must cope with having no number.
void CRi7640_GraphicDlg::OnRun() {
    RunRunnerProfile(State(), Console(), Selected());
}

// Takes no profile number: stopping does not depend on what the list has selected.
void CRi7640_GraphicDlg::OnStop() {
    StopRunnerProfile(State(), Console());
}

// The display is taken from the record once, and all labels are filled from that one result, so
// they belong together.
void CRi7640_GraphicDlg::UpdateFromStation() {
    const RunnerDisplay d = TakeRunnerDisplay(State().record);
    SetValueText(*numberText_, d.profileNumber);
    // A negative index leaves the list alone. With 25 entries, index 24 selects profile 25, while
    // index 25 clears the selection.
    if (d.selectIndex >= 0) {
        // A number the list does not hold leaves no entry selected: Run reads no profile.
        number_->setCurrentIndex(d.selectIndex < number_->count() ? d.selectIndex : -1);
    }
    SetValueText(*tempe_, d.temperature);
    SetValueText(*air_, d.air);
    SetValueText(*total_, d.totalTime);
}
