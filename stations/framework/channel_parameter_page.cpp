/*
 * Builds a block of edits for each channel and moves their values in two directions. A click on a
 * "Set" runs the handler for that channel's index, which passes the field texts to a command
 * builder; Apply then hands the outcome to ApplyOutcome, which sends it or shows why not and moves
 * the focus. In the other direction UpdateFromStation writes the record's numbers into the same
 * edits. Both directions need channels_[i] to describe the same channel as entry i of the record's
 * arrays.
 */
#include "channel_parameter_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "page_controls.h"
#include "station_container.h"

namespace {

constexpr int kSetButtonWidth = 48;

// Pads to a width of three that includes a minus sign: 5 becomes "005", 350 stays "350", -5
// becomes "-05", and 1200 keeps its four digits.
QString Shown(int value) {
    return QString::asprintf("%03d", value);
}

// The buttons share one caption, so the purpose is what tells them apart: "TempeOffset" gives the
// object name "button_TempeOffset_Set".
QPushButton* MakeSetButton(const QString& purpose, int controlId, QWidget* parent) {
    QPushButton* button = MakeButton(QStringLiteral("Set"), purpose, controlId, parent);
    button->setFixedWidth(kSetButtonWidth);
    return button;
}

// The layout installs itself on the group, and a widget takes only one layout, so this may be
// called once per group.
QHBoxLayout* Row(QGroupBox* group) {
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 4);
    return row;
}

}  // namespace

CChannelParameterPage::CChannelParameterPage(CStationContainer& container,
                                             std::span<const ChannelParameterIds> channels)
    : CStationPage(container) {
    auto* column = new QVBoxLayout(this);
    // The record holds the tools of two channels.
    const size_t count = std::min<size_t>(channels.size(), 2);
    // A lone channel gets neither frame nor prefix, so its edit is plain "LL"; with two channels
    // the names become "Channel1 LL" and "Channel2 LL".
    const bool grouped = count > 1;
    // Sized once, before the blocks are built: BuildChannel keeps a reference into the vector
    // while it fills an entry, and a vector that grew meanwhile would leave that reference
    // dangling.
    channels_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        QWidget* area = this;
        QString prefix;
        if (grouped) {
            const QString caption = QStringLiteral("Channel%1").arg(i + 1);
            QGroupBox* group = MakeGroup(caption, caption, this);
            column->addWidget(group);
            area = group;
            prefix = caption + u' ';
        }
        // Created without a parent because its place depends on the grouping. A channel's group
        // has no layout yet and takes the grid as its own, while the bare page already has the
        // column as its layout, so there the grid must be nested in it.
        auto* grid = new QGridLayout;
        if (grouped) {
            area->setLayout(grid);
        } else {
            column->addLayout(grid);
        }
        BuildChannel(i, channels[i], prefix, area, grid);
    }
    // The stretch takes the spare height and keeps the blocks at the top.
    column->addStretch(1);
}

// Creates the widgets of one channel, stores the edits in channels_[index] for the handlers and
// the refresh, and connects the buttons. The entry must already exist. The "Set" buttons are
// needed only for the connections, so they stay local and their groups own them.
void CChannelParameterPage::BuildChannel(size_t index, const ChannelParameterIds& ids,
                                         const QString& prefix, QWidget* area, QGridLayout* grid) {
    ChannelFields& f = channels_[index];
    // The index picks both the channel named in commands and the entry in the record's arrays: 0
    // is channel one, 1 is channel two.
    f.channel = index == 0 ? Channel::One : Channel::Two;
    const auto named = [&prefix](const QString& name) { return prefix + name; };

    // A group named `caption` holding one edit named after it, and a "Set" when one is wanted.
    const auto single = [&](const QString& caption, int editId, int setId, QLineEdit*& edit,
                            QPushButton** setButton) {
        QGroupBox* group = MakeGroup(caption, named(caption), area);
        QHBoxLayout* row = Row(group);
        edit = MakeEdit(named(caption), editId, group);
        row->addWidget(edit);
        // A null setButton means the group gets no button, and setId is then ignored.
        if (setButton != nullptr) {
            *setButton = MakeSetButton(named(caption), setId, group);
            row->addWidget(*setButton);
        }
        row->addStretch(1);
        return group;
    };

    // Built in the order the station lists them, which is also the tab order.
    QPushButton* offsetSet = nullptr;
    QGroupBox* offset =
        single(QStringLiteral("TempeOffset"), ids.offset, ids.offsetSet, f.offset, &offsetSet);
    QPushButton* shutdownSet = nullptr;
    QGroupBox* shutdown = single(QStringLiteral("ShutdownDelay"), ids.shutdown, ids.shutdownSet,
                                 f.shutdown, &shutdownSet);
    // No "Set" of its own: the button in the StandbyDelay group submits this text together with
    // the delay.
    QGroupBox* standbyTemperature = single(QStringLiteral("StandbyTempe"), ids.standbyTemperature,
                                           0, f.standbyTemperature, nullptr);
    QPushButton* standbySet = nullptr;
    QGroupBox* standbyDelay = single(QStringLiteral("StandbyDelay"), ids.standbyDelay,
                                     ids.standbySet, f.standbyDelay, &standbySet);

    // The three shortcuts share one "Set", so they are built here by hand; the helper above makes
    // groups with a single edit.
    QGroupBox* shortcuts = MakeGroup(QStringLiteral("TempeShortCut"), named("TempeShortCut"), area);
    QHBoxLayout* row = Row(shortcuts);
    for (size_t k = 0; k < 3; ++k) {
        const QString number = QString::number(k + 1);
        const QString name = named(QStringLiteral("TempeShortCut ") + number);
        row->addWidget(MakeLabel(number, name, shortcuts));
        f.shortcuts[k] = MakeEdit(name, ids.shortcuts[k], shortcuts);
        row->addWidget(f.shortcuts[k]);
    }
    QPushButton* shortcutSet = MakeSetButton(named("TempeShortCut"), ids.shortcutSet, shortcuts);
    row->addWidget(shortcutSet);
    row->addStretch(1);

    QGroupBox* limits = MakeGroup(QStringLiteral("Tempe LL/UL"), named("Tempe LL/UL"), area);
    // The row pointer is reused; the shortcut layout it pointed to belongs to its group and stays
    // alive.
    row = Row(limits);
    row->addWidget(MakeLabel(QStringLiteral("LL:"), named("LL"), limits));
    f.lower = MakeEdit(named("LL"), ids.lower, limits);
    row->addWidget(f.lower);
    row->addWidget(MakeLabel(QStringLiteral("UL:"), named("UL"), limits));
    f.upper = MakeEdit(named("UL"), ids.upper, limits);
    row->addWidget(f.upper);
    QPushButton* limitsSet = MakeSetButton(named("Tempe LL/UL"), ids.limitsSet, limits);
    row->addWidget(limitsSet);
    row->addStretch(1);

    // Four single-edit groups fill the first row, and the two wider groups below span two columns
    // each. Column 4 holds nothing and takes the spare width, so the groups stay at the left.
    grid->addWidget(offset, 0, 0);
    grid->addWidget(shutdown, 0, 1);
    grid->addWidget(standbyTemperature, 0, 2);
    grid->addWidget(standbyDelay, 0, 3);
    grid->addWidget(shortcuts, 1, 0, 1, 2);
    grid->addWidget(limits, 1, 2, 1, 2);
    grid->setColumnStretch(4, 1);

    // The lambdas copy the index and look the fields up at click time. Capturing f or ids by
    // reference would outlive this call's locals.
    connect(offsetSet, &QPushButton::clicked, this, [this, index] { OnOffsetSet(index); });
    connect(shutdownSet, &QPushButton::clicked, this, [this, index] { OnShutdownSet(index); });
    connect(standbySet, &QPushButton::clicked, this, [this, index] { OnStandbySet(index); });
    connect(shortcutSet, &QPushButton::clicked, this, [this, index] { OnShortcutSet(index); });
    connect(limitsSet, &QPushButton::clicked, this, [this, index] { OnLimitsSet(index); });
}

// Gives ApplyOutcome a way to find the edit to focus after a refusal. The lookup is limited to the
// fields passed in, so an error on channel two can't move the focus to channel one.
void CChannelParameterPage::Apply(const ChannelFields& fields, const CommandOutcome& outcome) {
    ApplyOutcome(Console(), outcome, [&fields](InputField field, int k) -> QWidget* {
        switch (field) {
            case InputField::Offset:
                return fields.offset;
            case InputField::ShutdownDelay:
                return fields.shutdown;
            case InputField::StandbyTemperature:
                return fields.standbyTemperature;
            case InputField::StandbyDelay:
                return fields.standbyDelay;
            case InputField::ShortcutTemperature:
                // The index comes from the outcome, so it is checked before the cast: -1 as a
                // size_t would be a huge subscript.
                return k >= 0 && k < 3 ? fields.shortcuts[static_cast<size_t>(k)] : nullptr;
            case InputField::LowerLimit:
                return fields.lower;
            case InputField::UpperLimit:
                return fields.upper;
            // Input fields that this page doesn't have give null, which leaves the focus where it
            // is.
            default:
                return nullptr;
        }
    });
}

void CChannelParameterPage::OnOffsetSet(size_t index) {
    const ChannelFields& f = channels_[index];
    // The unit is read from the record at the click, so the text is interpreted in the unit the
    // record holds then.
    Apply(f, TemperatureOffset(State().record.unit, f.channel, f.offset->text()));
}

void CChannelParameterPage::OnShutdownSet(size_t index) {
    const ChannelFields& f = channels_[index];
    // The delay is checked without unit or model; the text and the channel are enough.
    Apply(f, ShutdownDelay(f.channel, f.shutdown->text()));
}

void CChannelParameterPage::OnStandbySet(size_t index) {
    const ChannelFields& f = channels_[index];
    // Both standby texts go into one outcome, so changing only one of them still submits the other
    // as it stands in its edit.
    Apply(f, Standby(Container().Model(), State().record.unit, f.channel,
                     f.standbyTemperature->text(), f.standbyDelay->text()));
}

void CChannelParameterPage::OnShortcutSet(size_t index) {
    const ChannelFields& f = channels_[index];
    // The order in the list is the shortcut number, and a refusal's focus index is looked up in
    // the same array.
    Apply(f, Shortcuts(Container().Model(), State().record.unit, f.channel,
                       {f.shortcuts[0]->text(), f.shortcuts[1]->text(), f.shortcuts[2]->text()}));
}

void CChannelParameterPage::OnLimitsSet(size_t index) {
    const ChannelFields& f = channels_[index];
    Apply(f, TemperatureLimits(Container().Model(), State().record.unit, f.channel, f.lower->text(),
                               f.upper->text()));
}

// Overwrites every edit of each channel from the record, including text typed but not yet sent.
void CChannelParameterPage::UpdateFromStation() {
    StationRecord& r = State().record;
    for (size_t i = 0; i < channels_.size(); ++i) {
        // A channel without a tool has no parameters worth showing.
        if (r.toolType[i] == 0) {
            // The zeros go into the record itself and not just into the edits, so later readers of
            // these entries get 0 too, such as the limits used when a temperature is set on the
            // operation page.
            r.tempOffset[i] = 0;
            r.standbyTemp[i] = 0;
            r.standbyDelay[i] = 0;
            r.shutdownDelay[i] = 0;
            r.shortcutTemp[i].fill(0);
            r.tempLower[i] = 0;
            r.tempUpper[i] = 0;
        }
        // Taken after the zeroing above, so a channel without a tool shows "000" in each edit.
        const ChannelFields& f = channels_[i];
        f.offset->setText(Shown(r.tempOffset[i]));
        f.standbyTemperature->setText(Shown(r.standbyTemp[i]));
        f.standbyDelay->setText(Shown(r.standbyDelay[i]));
        f.shutdown->setText(Shown(r.shutdownDelay[i]));
        for (size_t k = 0; k < 3; ++k) {
            f.shortcuts[k]->setText(Shown(r.shortcutTemp[i][k]));
        }
        f.upper->setText(Shown(r.tempUpper[i]));
        f.lower->setText(Shown(r.tempLower[i]));
    }
}
