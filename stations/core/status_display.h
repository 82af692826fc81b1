#pragma once

#include <QString>

#include <array>

#include "station_model.h"
#include "station_state.h"

// What the operation page of 3310, 3420 and 3480 shows for one channel.
struct ChannelStatusView {
    QString runStatus;
    bool openChecked = false;
    bool lockChecked = false;
    bool suctionGunChecked = false;  // 3310 only
    bool checkboxesEnabled = false;  // "Open", "Lock" and "SuctionGun"
    QString typeText;
    QString temperatureText;
    std::array<QString, 3> shortcutCaptions;  // shortcut 1..3
};

struct OperationStatusView {
    int channelCount = 1;
    std::array<ChannelStatusView, 2> channels;
};

// The operation page's refresh (not model 7640: see HotAirStatus) for channel 1 (and 2 on 3480).
// Also applies what the refresh changes in the state: a channel without a tool gets its shortcut
// temperatures zeroed and its tool-presence memory cleared; a tool that comes back queues "C1F" to
// read them again.
OperationStatusView RefreshOperationStatus(StationModel model, StationState& state);

// The 7640 operation page's read-outs, all of the hot air.
struct HotAirStatusView {
    QString runStatus;
    bool openChecked = false;
    bool penChecked = false;
    QString temperatureText;
    QString airText;
    std::array<QString, 3> shortcutCaptions;
};

HotAirStatusView HotAirStatus(const StationRecord& record);
