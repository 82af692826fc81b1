/*
 * Builds the hot-air operation page and turns its clicks into station commands. Showing and
 * sending are separate: UpdateFromStation copies a view derived from the station record into the
 * widgets, while the click handlers send commands and leave the record alone. Commands for the
 * current station go out through SubmitCommand or ApplyOutcome, the one-key commands through
 * SubmitRangeCommand. A shortcut takes two steps, with the temperature sent at once and the air
 * flow loaded as a follow-up sequence.
 */
#include "ri7640_text_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "command_sequences.h"
#include "command_set.h"
#include "console_services.h"
#include "field_value.h"
#include "model_table.h"
#include "page_controls.h"
#include "station_state.h"
#include "status_display.h"

namespace {

constexpr int kReplyTimeoutSeconds = 1;
constexpr int kHotAir = 2;  // record index of the hot-air channel
constexpr int kSelectAddrEndSeconds = 1;

// These captions are more than display text: ToggleOneKey compares the button's text with them to
// choose on or off. The constructor's starting captions and the handlers' arguments must therefore
// use the same constants.
const QString kOpen = QStringLiteral("Open");
const QString kClose = QStringLiteral("Close");
const QString kPenOpen = QStringLiteral("Pen Open");
const QString kPenClose = QStringLiteral("Pen Close");

// Reads the box after the click has already changed it, so the new state is the one requested: a
// box just ticked sends on, a box just cleared sends off. A partially checked box asks for neither
// and sends nothing.
void SendSwitch(IConsoleServices& console, const QCheckBox& box, Output output) {
    switch (box.checkState()) {
        case Qt::Checked:
            console.SubmitCommand(SwitchCommand(output, true), kReplyTimeoutSeconds);
            break;
        case Qt::Unchecked:
            console.SubmitCommand(SwitchCommand(output, false), kReplyTimeoutSeconds);
            break;
        case Qt::PartiallyChecked:
            break;
    }
}

}  // namespace

CRi7640_TextDlg::CRi7640_TextDlg(CStationContainer& container) : COperationPage(container) {
    setObjectName(QStringLiteral("CRi7640_TextDlg"));

    onOffGroup_ = MakeGroup(QStringLiteral("On/Off"), QStringLiteral("On/Off"), this);
    open_ = MakeCheckBox(kOpen, 1014, onOffGroup_);
    pen_ = MakeCheckBox(QStringLiteral("Pen"), 1037, onOffGroup_);

    const QString set = QStringLiteral("Set");
    setTempeLabel_ = MakeLabel(QStringLiteral("SetTempe:"), QStringLiteral("SetTempe"), this);
    setTempe_ = MakeEdit(QStringLiteral("SetTempe"), 1019, this);
    setTempeButton_ = MakeButton(set, QStringLiteral("SetTempe"), 1024, this);
    setAirLabel_ = MakeLabel(QStringLiteral("SetAir:"), QStringLiteral("SetAir"), this);
    setAir_ = MakeEdit(QStringLiteral("SetAir"), 1023, this);
    setAirButton_ = MakeButton(set, QStringLiteral("SetAir"), 1025, this);

    runStatusLabel_ = MakeLabel(QStringLiteral("RunStatus:"), QStringLiteral("RunStatus"), this);
    runStatus_ = MakeValueText(QStringLiteral("RunStatus"), 1016, this);
    tempeLabel_ = MakeLabel(QStringLiteral("Tempe:"), QStringLiteral("Tempe"), this);
    tempe_ = MakeValueText(QStringLiteral("Tempe"), 1021, this);
    airLabel_ = MakeLabel(QStringLiteral("Air:"), QStringLiteral("Air"), this);
    air_ = MakeValueText(QStringLiteral("Air"), 1113, this);

    shortcutGroup_ = MakeGroup(QStringLiteral("ShortCut"), QStringLiteral("ShortCut"), this);
    const ModelSpec& spec = SpecOf(StationModel::Ri7640);
    const std::array<int, 3> shortcutIds{1033, 1034, 1035};
    // For k = 0 this makes "ShortCut 1" with control id 1033. The caption from the model table is
    // only a starting value, which UpdateFromStation replaces with the one from the record.
    for (size_t k = 0; k < shortcuts_.size(); ++k) {
        const QString name = QStringLiteral("ShortCut %1").arg(k + 1);
        shortcuts_[k] = MakeButton(QString::fromLatin1(spec.initialShortcutCaptions[k]), name,
                                   shortcutIds[k], shortcutGroup_);
        // Named by its place: the caption is the station's value.
        shortcuts_[k]->setObjectName(QStringLiteral("button_") + ObjectNameStem(name));
        // The index is captured by value, because the loop variable is gone by the time a click
        // arrives. OnShortcut counts from 0 although the names count from 1.
        const int index = static_cast<int>(k);
        connect(shortcuts_[k], &QPushButton::clicked, this, [this, index] { OnShortcut(index); });
    }

    const QString oneKey = QStringLiteral("OneKey On/Off");
    oneKeyGroup_ = MakeGroup(oneKey, oneKey, this);
    oneKeyOpen_ = MakeButton(kOpen, oneKey, 1282, oneKeyGroup_);
    // Both one-key buttons are made with the same purpose text, so each is given its own object
    // name here to tell them apart.
    oneKeyOpen_->setObjectName(QStringLiteral("button_OneKey_Open"));
    oneKeyPen_ = MakeButton(kPenOpen, oneKey, 1283, oneKeyGroup_);
    oneKeyPen_->setObjectName(QStringLiteral("button_OneKey_Pen"));

    // Clicks only: a refresh that sets a box from the station sends nothing.
    connect(open_, &QCheckBox::clicked, this, &CRi7640_TextDlg::OnOpenClicked);
    connect(pen_, &QCheckBox::clicked, this, &CRi7640_TextDlg::OnPenClicked);
    connect(setTempeButton_, &QPushButton::clicked, this, &CRi7640_TextDlg::OnSetTempe);
    connect(setAirButton_, &QPushButton::clicked, this, &CRi7640_TextDlg::OnSetAir);
    connect(oneKeyOpen_, &QPushButton::clicked, this, &CRi7640_TextDlg::OnOneKeyOpen);
    connect(oneKeyPen_, &QPushButton::clicked, this, &CRi7640_TextDlg::OnOneKeyPen);

    // Comes last because the layouts take the widgets through the member pointers, which must all
    // be set by then.
    BuildLayout();
}

void CRi7640_TextDlg::BuildLayout() {
    auto* switches = new QHBoxLayout(onOffGroup_);
    switches->addWidget(open_);
    switches->addWidget(pen_);
    switches->addStretch();

    auto* values = new QGridLayout;
    values->addWidget(setTempeLabel_, 0, 0);
    values->addWidget(setTempe_, 0, 1);
    values->addWidget(setTempeButton_, 0, 2);
    values->addWidget(setAirLabel_, 1, 0);
    values->addWidget(setAir_, 1, 1);
    values->addWidget(setAirButton_, 1, 2);
    values->addWidget(runStatusLabel_, 2, 0);
    // The read-only values have no button beside them, so they span the edit and button columns, 1
    // and 2.
    values->addWidget(runStatus_, 2, 1, 1, 2);
    values->addWidget(tempeLabel_, 3, 0);
    values->addWidget(tempe_, 3, 1, 1, 2);
    values->addWidget(airLabel_, 4, 0);
    values->addWidget(air_, 4, 1, 1, 2);
    values->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(onOffGroup_);
    left->addLayout(values);
    left->addStretch();

    auto* shortcutColumn = new QVBoxLayout(shortcutGroup_);
    for (QPushButton* button : shortcuts_) {
        shortcutColumn->addWidget(button);
    }
    auto* oneKeyColumn = new QVBoxLayout(oneKeyGroup_);
    oneKeyColumn->addWidget(oneKeyOpen_);
    oneKeyColumn->addWidget(oneKeyPen_);

    auto* right = new QVBoxLayout;
    right->addWidget(shortcutGroup_);
    right->addWidget(oneKeyGroup_);
    right->addStretch();

    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addSpacing(12);
    row->addLayout(right);
    row->addStretch();
}

// Leaves the SetTempe and SetAir edits alone, so a refresh doesn't wipe out what the user is
// typing. The two check boxes do follow the station: a tick whose command had no effect is put
// back by the next refresh.
void CRi7640_TextDlg::UpdateFromStation() {
    const HotAirStatusView view = HotAirStatus(State().record);
    SetValueText(*runStatus_, view.runStatus);
    open_->setChecked(view.openChecked);
    pen_->setChecked(view.penChecked);
    SetValueText(*tempe_, view.temperatureText);
    SetValueText(*air_, view.airText);
    for (int k = 0; k < 3; ++k) {
        ShowCaption(*shortcuts_[k], view.shortcutCaptions[k]);
    }
}

void CRi7640_TextDlg::OnOpenClicked() {
    SendSwitch(Console(), *open_, Output::HotAir);
}

void CRi7640_TextDlg::OnPenClicked() {
    SendSwitch(Console(), *pen_, Output::Pen);
}

void CRi7640_TextDlg::OnSetTempe() {
    const StationRecord& r = State().record;
    // The limits come from the record's hot-air entry, so the check uses the range last stored
    // there for this station. The page has just one temperature input, so the lookup returns that
    // edit whatever field or index is asked for.
    ApplyOutcome(Console(),
                 SetTemperature(StationModel::Ri7640, r.unit, Channel::HotAir, setTempe_->text(),
                                r.tempLower[kHotAir], r.tempUpper[kHotAir]),
                 [this](InputField, int) -> QWidget* { return setTempe_; });
}

void CRi7640_TextDlg::OnSetAir() {
    // The station judges the air flow itself.
    Console().SubmitCommand(AirFlowCommand(FieldValue(setAir_->text())), kReplyTimeoutSeconds);
}

void CRi7640_TextDlg::OnShortcut(int k) {
    // The record's shortcut arrays and the button array are indexed with 0 to 2, so any other
    // value is dropped before it is used as an index.
    if (k < 0 || k >= 3) {
        return;
    }
    StationState& state = State();
    const StationRecord& r = state.record;
    // The stored temperature is passed along with the hot-air limits, and the notices that come
    // back are shown before the command is sent.
    const CommandOutcome temperature = ShortcutTemperature(
        Channel::HotAir, r.hotShortcutTemp[k], r.tempLower[kHotAir], r.tempUpper[kHotAir]);
    for (const QString& notice : temperature.notices) {
        Console().ShowMessage(notice, kClampNoticeSeconds);
    }
    // The air flow follows on the station's positive reply to the temperature.
    Console().SubmitCommand(temperature.text, kReplyTimeoutSeconds);
    // Replaces whatever sequence was pending. With a single follow-up, entry 0 holds the air flow
    // command and entry 1 the end mark.
    LoadSequence(state, {AirFlowCommand(r.hotShortcutAir[k])});
}

void CRi7640_TextDlg::ToggleOneKey(QPushButton* button, const QString& openCaption,
                                   const QString& closeCaption, const QString& onCommand,
                                   const QString& offCommand) {
    IConsoleServices& console = Console();
    // An end address of 0 means no range has been chosen. Returning here keeps the caption as it
    // was, so the next press still asks for the same switch.
    if (console.EndAddress() == 0) {
        console.ShowMessage(QStringLiteral("select AddrEnd"), kSelectAddrEndSeconds);
        return;
    }
    // The caption flips whatever the submission returns; it does not follow the stations.
    if (button->text() == openCaption) {
        console.SubmitRangeCommand(onCommand, kReplyTimeoutSeconds);
        ShowCaption(*button, closeCaption);
    } else if (button->text() == closeCaption) {
        // A full cycle for the hot-air button: "Open" sends on and becomes "Close", the next press
        // sends off and brings back "Open". A caption that matches neither text sends nothing.
        console.SubmitRangeCommand(offCommand, kReplyTimeoutSeconds);
        ShowCaption(*button, openCaption);
    }
}

void CRi7640_TextDlg::OnOneKeyOpen() {
    ToggleOneKey(oneKeyOpen_, kOpen, kClose, SwitchCommand(Output::HotAir, true),
                 SwitchCommand(Output::HotAir, false));
}

void CRi7640_TextDlg::OnOneKeyPen() {
    ToggleOneKey(oneKeyPen_, kPenOpen, kPenClose, SwitchCommand(Output::Pen, true),
                 SwitchCommand(Output::Pen, false));
}
