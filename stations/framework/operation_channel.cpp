/*
 * Creates the controls of one soldering channel and links them to the console and the station
 * state. The check boxes submit their on or off command directly, while a typed or shortcut
 * temperature is first checked against the limits in the record and then goes through
 * ApplyOutcome. Show is the way back: it copies a prepared view into the widgets. The handlers
 * read the record at the moment of the click, so they use the latest refresh and not values saved
 * at construction.
 */
#include "operation_channel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "console_services.h"
#include "model_table.h"
#include "operation_page.h"
#include "page_controls.h"
#include "station_state.h"
#include "status_display.h"

namespace {

// Used for the switch and lock commands; the temperature commands get their timeout from
// ApplyOutcome.
constexpr int kReplyTimeoutSeconds = 1;

// Switch commands address an output and not a channel, because the suction gun is an output too.
Output OutputOf(Channel channel) {
    return channel == Channel::Two ? Output::Channel2 : Output::Channel1;
}

}  // namespace

// The spec is copied, but the console and the state are held by reference and must outlive this
// widget.
COperationChannel::COperationChannel(IConsoleServices& console, StationState& state,
                                     const OperationChannelSpec& spec, QWidget* parent)
    : QWidget(parent), console_(console), state_(state), spec_(spec) {
    const OperationChannelIds& ids = spec_.ids;

    open_ = CheckBox(QStringLiteral("Open"), ids.open);
    lock_ = CheckBox(QStringLiteral("Lock"), ids.lock);
    // Without a control number the pointer stays null, and the code that uses the box tests for
    // that.
    if (ids.suctionGun != 0) {
        suctionGun_ = CheckBox(QStringLiteral("SuctionGun"), ids.suctionGun);
    }

    runStatusLabel_ = MakeLabel(QStringLiteral("RunStatus:"), Named("RunStatus"), this);
    runStatus_ = MakeValueText(Named("RunStatus"), ids.runStatus, this);
    typeLabel_ = MakeLabel(QStringLiteral("Type:"), Named("Type"), this);
    type_ = MakeValueText(Named("Type"), ids.type, this);
    tempeLabel_ = MakeLabel(QStringLiteral("Tempe:"), Named("Tempe"), this);
    tempe_ = MakeValueText(Named("Tempe"), ids.tempe, this);
    setTempeLabel_ = MakeLabel(QStringLiteral("SetTempe:"), Named("SetTempe"), this);
    setTempe_ = MakeEdit(Named("SetTempe"), ids.setTempe, this);
    set_ = MakeButton(QStringLiteral("Set"), Named("SetTempe"), ids.set, this);

    shortcutGroup_ = MakeGroup(QStringLiteral("ShortCut"), Named("ShortCut"), this);
    // The model table supplies the captions shown until the first Show replaces them with the
    // station's values.
    const ModelSpec& model = SpecOf(spec_.model);
    for (size_t k = 0; k < shortcuts_.size(); ++k) {
        const QString name = Named(QStringLiteral("ShortCut %1").arg(k + 1));
        shortcuts_[k] = MakeButton(QString::fromLatin1(model.initialShortcutCaptions[k]), name,
                                   ids.shortcuts[k], shortcutGroup_);
        // Named by its place: the caption is the station's value.
        shortcuts_[k]->setObjectName(QStringLiteral("button_") + ObjectNameStem(name));
        // The lambda copies this int; k itself changes with the loop.
        const int index = static_cast<int>(k);
        connect(shortcuts_[k], &QPushButton::clicked, this, [this, index] { OnShortcut(index); });
    }

    // Clicks only: a refresh that sets a box from the station sends nothing.
    connect(open_, &QCheckBox::clicked, this, &COperationChannel::OnOpenClicked);
    connect(lock_, &QCheckBox::clicked, this, &COperationChannel::OnLockClicked);
    if (suctionGun_ != nullptr) {
        connect(suctionGun_, &QCheckBox::clicked, this, &COperationChannel::OnSuctionGunClicked);
    }
    connect(set_, &QPushButton::clicked, this, &COperationChannel::OnSet);

    // Comes last because it places widgets that must already exist, and by now it is settled
    // whether there is a suction gun.
    BuildLayout();
}

// MakeCheckBox names the object after the caption alone, which would repeat across two channels.
// With the prefix "Channel2 " the box "Open" becomes "check_Channel2_Open".
QCheckBox* COperationChannel::CheckBox(const QString& caption, int controlId) {
    QCheckBox* box = MakeCheckBox(caption, controlId, this);
    // The caption stays the accessible name; the object name tells the channels apart.
    box->setObjectName(QStringLiteral("check_") + ObjectNameStem(Named(caption)));
    return box;
}

void COperationChannel::BuildLayout() {
    auto* switches = new QHBoxLayout;
    switches->addWidget(open_);
    switches->addWidget(lock_);
    if (suctionGun_ != nullptr) {
        switches->addWidget(suctionGun_);
    }
    switches->addStretch();

    auto* shortcutRow = new QHBoxLayout(shortcutGroup_);
    for (QPushButton* button : shortcuts_) {
        shortcutRow->addWidget(button);
    }

    // Installed on this widget, with the switches nested as its first row. Column 1 gets the spare
    // width, so the read-outs and the temperature edit's cell widen and the labels do not.
    auto* grid = new QGridLayout(this);
    grid->addLayout(switches, 0, 0, 1, 3);
    grid->addWidget(runStatusLabel_, 1, 0);
    grid->addWidget(runStatus_, 1, 1, 1, 2);
    grid->addWidget(typeLabel_, 2, 0);
    grid->addWidget(type_, 2, 1, 1, 2);
    grid->addWidget(tempeLabel_, 3, 0);
    grid->addWidget(tempe_, 3, 1, 1, 2);
    grid->addWidget(setTempeLabel_, 4, 0);
    grid->addWidget(setTempe_, 4, 1);
    grid->addWidget(set_, 4, 2);
    grid->addWidget(shortcutGroup_, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
}

// The set temperature edit is left alone, so a value being typed survives a refresh. The boxes do
// follow the view, and a box the user has just clicked can change back if the view still holds the
// old state.
void COperationChannel::Show(const ChannelStatusView& view) {
    open_->setChecked(view.openChecked);
    SetValueText(*runStatus_, view.runStatus);
    lock_->setChecked(view.lockChecked);
    open_->setEnabled(view.checkboxesEnabled);
    lock_->setEnabled(view.checkboxesEnabled);
    if (suctionGun_ != nullptr) {
        suctionGun_->setChecked(view.suctionGunChecked);
        suctionGun_->setEnabled(view.checkboxesEnabled);
    }
    SetValueText(*type_, view.typeText);
    SetValueText(*tempe_, view.temperatureText);
    for (size_t k = 0; k < shortcuts_.size(); ++k) {
        // Changes only the caption; a click on the button takes its temperature from the record.
        ShowCaption(*shortcuts_[k], view.shortcutCaptions[k]);
    }
}

// Qt has already toggled the box when it reports the click, so the state read here is the one the
// user wants: a box that was off is now checked and sends the "on" text.
void COperationChannel::SendSwitch(const QCheckBox& box, const QString& on, const QString& off) {
    switch (box.checkState()) {
        case Qt::Checked:
            console_.SubmitCommand(on, kReplyTimeoutSeconds);
            break;
        case Qt::Unchecked:
            console_.SubmitCommand(off, kReplyTimeoutSeconds);
            break;
        // A half-checked box names neither state, so nothing is sent.
        case Qt::PartiallyChecked:
            break;
    }
}

void COperationChannel::OnOpenClicked() {
    const Output output = OutputOf(spec_.channel);
    SendSwitch(*open_, SwitchCommand(output, true), SwitchCommand(output, false));
}

void COperationChannel::OnLockClicked() {
    // Locking has its own command and takes the channel directly, with no mapping to an output.
    SendSwitch(*lock_, LockCommand(spec_.channel, true), LockCommand(spec_.channel, false));
}

void COperationChannel::OnSuctionGunClicked() {
    // The method is public and can be called for a channel that has no such box.
    if (suctionGun_ == nullptr) {
        return;
    }
    // The gun is a single output, so the channel plays no part in the command.
    SendSwitch(*suctionGun_, SwitchCommand(Output::SuctionGun, true),
               SwitchCommand(Output::SuctionGun, false));
}

// Passes the typed text with the channel's current limits, so the outcome depends on the record as
// last refreshed.
void COperationChannel::OnSet() {
    const StationRecord& r = state_.record;
    const int i = RecordIndex();
    ApplyOutcome(console_,
                 SetTemperature(spec_.model, r.unit, spec_.channel, setTempe_->text(),
                                r.tempLower[i], r.tempUpper[i]),
                 [this](InputField, int) -> QWidget* { return setTempe_; });
}

void COperationChannel::OnShortcut(int k) {
    // k becomes an array subscript below: 0 to 2 pass, while -1 or 3 returns without sending.
    if (k < 0 || k >= 3) {
        return;
    }
    const StationRecord& r = state_.record;
    const int i = RecordIndex();
    // The value comes from the record as a number, so the caption never has to be parsed. It is
    // still checked against the limits. With no edit behind a shortcut, the null lookup leaves the
    // focus alone after a refusal.
    ApplyOutcome(
        console_,
        ShortcutTemperature(spec_.channel, r.shortcutTemp[i][k], r.tempLower[i], r.tempUpper[i]),
        nullptr);
}
