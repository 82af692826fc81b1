/*
 * Builds what the operation pages show from the decoded record. RefreshOperationStatus also
 * changes the state: it remembers per channel whether a tool was present, clears the shortcuts of
 * a channel without one and loads a new read when a tool returns. HotAirStatus only reads the
 * record.
 */
#include "status_display.h"

#include <algorithm>

#include "command_sequences.h"
#include "command_set.h"
#include "model_table.h"
#include "reply_tables.h"

namespace {

QString TemperatureText(int value, int unit) {
    return QString::asprintf(unit == 1 ? "%03d F" : "%03d C", value);
}

ChannelStatusView RefreshChannel(StationModel model, StationState& state, int ch) {
    StationRecord& r = state.record;
    ChannelStatusView view;
    view.runStatus = RunStateText(model, r.runState[ch]);
    view.openChecked = r.channelOn[ch] != 0;
    if (!view.openChecked) {
        // Later assignments win: "Off" replaces the run state, and a missing tool replaces both
        // further down.
        view.runStatus = QStringLiteral("Off");
    }
    view.lockChecked = r.channelLocked[ch] != 0;
    view.suctionGunChecked = SpecOf(model).hasSuctionGun && r.suctionGunOn != 0;
    view.typeText = ToolText(r.toolType[ch]);

    int& presence = state.toolPresence[ch];
    if (r.toolType[ch] == 0) {
        view.checkboxesEnabled = false;
        view.runStatus = QStringLiteral("NO Tool");
        // Must happen before the captions are built below, which then show "000 C" or "000 F".
        r.shortcutTemp[ch].fill(0);
        presence = 0;
    } else {
        view.checkboxesEnabled = true;
        // Only a change from no tool to a tool loads the read. Setting -1 makes it happen once,
        // and a tool present from the start, when the value is already -1, loads nothing here.
        if (presence == 0) {
            presence = -1;
            LoadSequence(state, {kReadShortcuts});
        }
    }

    view.temperatureText = TemperatureText(r.temperature[ch], r.unit);
    for (int k = 0; k < 3; ++k) {
        view.shortcutCaptions[k] = TemperatureText(r.shortcutTemp[ch][k], r.unit);
    }
    return view;
}

}  // namespace

OperationStatusView RefreshOperationStatus(StationModel model, StationState& state) {
    OperationStatusView view;
    // The tool, shortcut and presence arrays have two entries, so a larger channel count must not
    // get through.
    view.channelCount = std::min(SpecOf(model).channelCount, 2);
    for (int ch = 0; ch < view.channelCount; ++ch) {
        view.channels[ch] = RefreshChannel(model, state, ch);
    }
    return view;
}

HotAirStatusView HotAirStatus(const StationRecord& record) {
    constexpr int kHotAir = 2;
    HotAirStatusView view;
    view.runStatus = RunStateText(StationModel::Ri7640, record.runState[kHotAir]);
    // The channel also counts as open while its state reads exactly "Heating", even if its flag is
    // 0; "Heating_s" does not match.
    view.openChecked = record.channelOn[kHotAir] != 0 || view.runStatus == u"Heating";
    view.penChecked = record.penOn != 0;
    view.temperatureText = QString::number(record.temperature[kHotAir]);
    view.airText = QString::asprintf("%d %%", record.airFlow);
    for (int k = 0; k < 3; ++k) {
        // Air comes first, then the temperature without a unit: 80 and 200 give "80% 200".
        view.shortcutCaptions[k] =
            QString::asprintf("%d%% %d", record.hotShortcutAir[k], record.hotShortcutTemp[k]);
    }
    return view;
}
