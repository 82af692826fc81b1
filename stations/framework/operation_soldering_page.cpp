/*
 * Lays out one or two sets of channel controls side by side and feeds them from the shared station
 * state. On an update RefreshOperationStatus first turns the state into a view, changing the state
 * where needed, and each set then shows its own entry. Commands do not pass through here: each set
 * of controls sends its own.
 */
#include "operation_soldering_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "page_controls.h"
#include "station_container.h"
#include "status_display.h"

CSolderingOperationPage::CSolderingOperationPage(CStationContainer& container,
                                                 std::span<const OperationChannelIds> channels)
    : COperationPage(container) {
    // Entries past the second are ignored, since the view and the record have room for two
    // channels.
    const size_t count = std::min<size_t>(channels.size(), 2);
    const bool grouped = count > 1;
    // The channels keep their natural height at the top of the page.
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    column->addStretch();
    for (size_t i = 0; i < count; ++i) {
        // The spec starts without a prefix; only a framed channel gets one, such as "Channel2 ".
        OperationChannelSpec spec{container.Model(), i == 0 ? Channel::One : Channel::Two,
                                  QString(), channels[i]};
        QWidget* area = this;
        if (grouped) {
            const QString caption = QStringLiteral("Channel%1").arg(i + 1);
            spec.prefix = caption + u' ';
            QGroupBox* group = MakeGroup(caption, caption, this);
            group->setLayout(new QVBoxLayout);
            row->addWidget(group);
            area = group;
        }
        auto* channel = new COperationChannel(Console(), State(), spec, area);
        if (grouped) {
            area->layout()->addWidget(channel);
        } else {
            row->addWidget(channel);
        }
        // Pushed in channel order, so the position matches the view's index. Qt's parent owns the
        // widget, and the vector only refers to it.
        channels_.push_back(channel);
    }
    row->addStretch();
}

COperationChannel* CSolderingOperationPage::ChannelAt(int index) const {
    if (index < 0 || index >= static_cast<int>(channels_.size())) {
        return nullptr;
    }
    return channels_[static_cast<size_t>(index)];
}

void CSolderingOperationPage::UpdateFromStation() {
    const OperationStatusView view = RefreshOperationStatus(Container().Model(), State());
    // The smaller count wins, so neither array is read past its end: a view of two channels on a
    // page with one set updates only the first.
    const int shown = std::min(view.channelCount, static_cast<int>(channels_.size()));
    for (int i = 0; i < shown; ++i) {
        channels_[static_cast<size_t>(i)]->Show(view.channels[static_cast<size_t>(i)]);
    }
}
