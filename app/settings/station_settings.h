#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "command_set.h"
#include "model_table.h"
#include "station_model.h"

struct StationRecord;
struct StationState;

// One setting under the name its page shows it by ("Channel2 StandbyTempe", "ShortCut 1 Air").
struct SettingValue {
    QString name;
    int value = 0;
};

// One stored profile of the 7640; no points: the profile is empty.
struct ProfileSetting {
    int number = 0;  // 1..25
    std::vector<ProfilePoint> points;
};

// Everything that makes one station's setup, as saved to and read from a settings file.
struct StationSettings {
    StationModel model = StationModel::Da3480;
    int address = 0;
    QString serialText;
    QString versionText;
    QDateTime time;
    int unit = kUnitCelsius;
    std::vector<SettingValue> values;      // in page order
    std::vector<ProfileSetting> profiles;  // 7640: profiles 1..25

    std::optional<int> ValueOf(const QString& name) const;
};

// The names of the model's settings, in page order: function parameters, then system settings.
// Values that are ticks or choices hold 0/1: "langue" 0 CN, 1 EN; "Keypad Tone" and
// "Lock" and "TempeLock" 1 ticked.
std::vector<QString> SettingNames(StationModel model);

// The settings as a container's record holds them after the read plan has run.
StationSettings SettingsFromState(StationModel model, const StationState& state);

// Puts the settings (as read back after an apply) into a container's record, so that its pages
// show and send what the station now holds: the unit, every value and the profile the record
// holds, if any.
void PutSettingsIntoRecord(const StationSettings& settings, StationRecord& record);

// "C" / "F".
QString UnitText(int unit);
