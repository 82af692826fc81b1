/*
 * Builds the hot-air settings page and links each button to its handler. The Set handlers pass the
 * raw edit texts to builder functions, and the resulting CommandOutcome goes through Apply, which
 * lets ApplyOutcome find the widget behind an input field. The lock box and the save button bypass
 * that path and submit their commands directly. Typed values are not written to the station record
 * here; UpdateFromStation refills the edits from that record.
 */
#include "ri7640_text_sed_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console_services.h"
#include "page_controls.h"
#include "station_container.h"

namespace {

struct ShortcutIds {
    int temperature;
    int air;
};
// One pair per shortcut, in row order: the second shortcut uses 1057 for its temperature edit and
// 1058 for its air edit. The index is also the shortcut's place in the record.
constexpr std::array<ShortcutIds, 3> kShortcutIds{{{1053, 1054}, {1057, 1058}, {1061, 1062}}};

const QString kSet = QStringLiteral("Set");
constexpr int kSetButtonWidth = 48;

QPushButton* MakeSetButton(const QString& purpose, int controlId, QWidget* parent) {
    QPushButton* button = MakeButton(kSet, purpose, controlId, parent);
    button->setFixedWidth(kSetButtonWidth);
    return button;
}

QHBoxLayout* Row(QGroupBox* group) {
    // Giving the group to the layout's constructor installs the layout on it, so the caller only
    // has to add widgets.
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 4);
    return row;
}

// A group with one edit named after it and its "Set".
QGroupBox* SingleValue(const QString& caption, int editId, int setId, QLineEdit*& edit,
                       QPushButton*& set, QWidget* parent) {
    // Both widgets are handed back through the reference parameters. The group is their parent and
    // deletes them, so callers must not.
    QGroupBox* group = MakeGroup(caption, caption, parent);
    QHBoxLayout* row = Row(group);
    edit = MakeEdit(caption, editId, group);
    set = MakeSetButton(caption, setId, group);
    row->addWidget(edit);
    row->addWidget(set);
    row->addStretch(1);
    return group;
}

}  // namespace

CRi7640_TextSedDlg::CRi7640_TextSedDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRi7640_TextSedDlg"));
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    // The Set buttons are kept only in local variables: they are needed just until their clicks
    // are connected at the end of the constructor, and Qt's parent ownership keeps them alive
    // afterwards.
    QPushButton* offsetSet = nullptr;
    grid->addWidget(
        SingleValue(QStringLiteral("TempeOffset"), 1047, 1048, offset_, offsetSet, this), 0, 0);
    QPushButton* timingSet = nullptr;
    grid->addWidget(SingleValue(QStringLiteral("TimingWork"), 1050, 1051, timing_, timingSet, this),
                    0, 1);

    const QString limitsCaption = QStringLiteral("TempeUpperLower");
    QGroupBox* limits = MakeGroup(limitsCaption, limitsCaption, this);
    QHBoxLayout* row = Row(limits);
    row->addWidget(MakeLabel(QStringLiteral("Lower"), QStringLiteral("Lower"), limits));
    lower_ = MakeEdit(QStringLiteral("Lower"), 1065, limits);
    row->addWidget(lower_);
    row->addWidget(MakeLabel(QStringLiteral("Upper"), QStringLiteral("Upper"), limits));
    upper_ = MakeEdit(QStringLiteral("Upper"), 1066, limits);
    row->addWidget(upper_);
    QPushButton* limitsSet = MakeSetButton(limitsCaption, 1067, limits);
    row->addWidget(limitsSet);
    row->addStretch(1);
    // Spans both grid columns, below the offset and timing groups that share row 0.
    grid->addWidget(limits, 1, 0, 1, 2);

    const QString shortcutCaption = QStringLiteral("ShortCut");
    QGroupBox* shortcuts = MakeGroup(shortcutCaption, shortcutCaption, this);
    auto* rows = new QGridLayout(shortcuts);
    rows->setContentsMargins(6, 4, 6, 4);
    // For k = 1 this fills row 1 with "2 Tempe" and "2 Air". The visible air label is plain "Air"
    // in each row, so the numbered purpose text is what tells the rows apart.
    for (size_t k = 0; k < kShortcutIds.size(); ++k) {
        const int r = static_cast<int>(k);
        const QString number = QString::number(k + 1);
        const QString tempe = number + QStringLiteral(" Tempe");
        const QString air = number + QStringLiteral(" Air");
        rows->addWidget(MakeLabel(tempe, tempe, shortcuts), r, 0);
        shortcutTemps_[k] = MakeEdit(tempe, kShortcutIds[k].temperature, shortcuts);
        rows->addWidget(shortcutTemps_[k], r, 1);
        rows->addWidget(MakeLabel(QStringLiteral("Air"), air, shortcuts), r, 2);
        shortcutAirs_[k] = MakeEdit(air, kShortcutIds[k].air, shortcuts);
        rows->addWidget(shortcutAirs_[k], r, 3);
    }
    QPushButton* shortcutSet = MakeSetButton(shortcutCaption, 1063, shortcuts);
    // A single button serves all three shortcuts, so it stands beside the last row, index 2, in
    // the column after the air edits.
    rows->addWidget(shortcutSet, 2, 4, Qt::AlignBottom);
    rows->setColumnStretch(5, 1);
    grid->addWidget(shortcuts, 2, 0, 1, 2);

    auto* extras = new QHBoxLayout;
    tempeLock_ = MakeCheckBox(QStringLiteral("TempeLock"), 1114, this);
    extras->addWidget(tempeLock_);
    const QString saveCaption = QStringLiteral("SaveFlash");
    QPushButton* save = MakeButton(saveCaption, saveCaption, 1175, this);
    extras->addWidget(save);
    extras->addStretch(1);
    column->addLayout(extras);
    column->addStretch(1);

    connect(offsetSet, &QPushButton::clicked, this, [this] { OnOffsetSet(); });
    connect(timingSet, &QPushButton::clicked, this, [this] { OnTimingSet(); });
    connect(limitsSet, &QPushButton::clicked, this, [this] { OnLimitsSet(); });
    connect(shortcutSet, &QPushButton::clicked, this, [this] { OnShortcutSet(); });
    // `clicked` comes from the user only, so a refresh that ticks the box sends nothing.
    connect(tempeLock_, &QCheckBox::clicked, this, [this](bool ticked) { OnTempeLock(ticked); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveFlash(); });
}

// Maps an input field to the edit that supplied it. The index matters only for the shortcut
// fields, where 0 to 2 picks the row; an index outside that range, or a field this page doesn't
// have, gives nullptr.
QWidget* CRi7640_TextSedDlg::FieldOf(InputField field, int index) const {
    const bool row = index >= 0 && index < 3;
    switch (field) {
        case InputField::Offset:
            return offset_;
        case InputField::TimingWork:
            return timing_;
        case InputField::LowerLimit:
            return lower_;
        case InputField::UpperLimit:
            return upper_;
        case InputField::ShortcutTemperature:
            return row ? shortcutTemps_[static_cast<size_t>(index)] : nullptr;
        case InputField::ShortcutAir:
            return row ? shortcutAirs_[static_cast<size_t>(index)] : nullptr;
        default:
            return nullptr;
    }
}

void CRi7640_TextSedDlg::Apply(const CommandOutcome& outcome) {
    // The lookup is passed as a callable because ApplyOutcome has no knowledge of this page's
    // widgets; FieldOf may answer it with nullptr.
    ApplyOutcome(Console(), outcome,
                 [this](InputField field, int index) { return FieldOf(field, index); });
}

void CRi7640_TextSedDlg::OnOffsetSet() {
    Apply(TemperatureOffset(State().record.unit, Channel::HotAir, offset_->text()));
}

void CRi7640_TextSedDlg::OnTimingSet() {
    Apply(TimingWork(timing_->text()));
}

void CRi7640_TextSedDlg::OnLimitsSet() {
    // Both limits go into one call, so changing one of them also submits the other as it stands in
    // its edit.
    Apply(TemperatureLimits(StationModel::Ri7640, State().record.unit, Channel::HotAir,
                            lower_->text(), upper_->text()));
}

void CRi7640_TextSedDlg::OnShortcutSet() {
    std::array<QString, 3> temps;
    std::array<QString, 3> airs;
    // All three rows are collected even if only one was edited, because the builder takes the
    // complete set. The array position is the shortcut number minus 1, which is also how FieldOf
    // finds the row again.
    for (size_t k = 0; k < 3; ++k) {
        temps[k] = shortcutTemps_[k]->text();
        airs[k] = shortcutAirs_[k]->text();
    }
    // The record keeps what the station last reported: its positive reply echoes the stored
    // shortcuts, and a refusal or a closed port must not leave the typed values on show.
    Apply(HotAirShortcuts(State().record.unit, temps, airs));
}

void CRi7640_TextSedDlg::OnTempeLock(bool ticked) {
    // The argument is the state after the click, so ticking asks for a lock and clearing asks for
    // its release. The time-out is looked up from the command text itself.
    const QString command = LockCommand(Channel::HotAir, ticked);
    Console().SubmitCommand(command, ReplyTimeoutSeconds(command));
}

void CRi7640_TextSedDlg::OnSaveFlash() {
    Console().SubmitCommand(kSaveFunction, ReplyTimeoutSeconds(kSaveFunction));
}

// Overwrites each edit on the page with the record's values, so text typed but not yet sent is
// lost when this runs.
void CRi7640_TextSedDlg::UpdateFromStation() {
    const StationRecord& r = State().record;
    constexpr size_t kHotAir = 2;
    // Offset and work time are padded with zeros to three places, so 7 appears as "007"; the
    // temperatures and air flows below are shown without padding.
    offset_->setText(QString::asprintf("%03d", r.tempOffset[kHotAir]));
    timing_->setText(QString::asprintf("%03d", r.workTime));
    for (size_t k = 0; k < 3; ++k) {
        shortcutTemps_[k]->setText(QString::number(r.hotShortcutTemp[k]));
        shortcutAirs_[k]->setText(QString::number(r.hotShortcutAir[k]));
    }
    lower_->setText(QString::number(r.tempLower[kHotAir]));
    upper_->setText(QString::number(r.tempUpper[kHotAir]));
    // Any non-zero lock value ticks the box.
    tempeLock_->setChecked(r.channelLocked[kHotAir] != 0);
}
