/*
 * Turns a station's decoded record into a flat list of named integer settings, and converts models
 * and units to and from their text. Tables pair each setting's name with a function that reads it
 * from the record; Layout walks the tables that fit the model and yields the settings in page
 * order. Both the bare name list and the filled settings come from Layout, so their names and
 * order agree. Nothing here keeps state between calls.
 */
#include "station_settings.h"

#include <algorithm>

#include "station_state.h"

namespace {

struct Field {
    QString name;
    // A plain function pointer, so a lambda in the tables must capture nothing and return exactly
    // int to convert to it.
    int (*read)(const StationRecord& r, int channel);
};

// Shortcut k of a channel; k is bound by the table below.
template <int K>
int Shortcut(const StationRecord& r, int ch) {
    // K is 0-based while the captions count from 1: "TempeShortCut 1" reads index 0.
    return r.shortcutTemp[ch][K];
}
template <int K>
int HotTemp(const StationRecord& r, int) {
    return r.hotShortcutTemp[K];
}
template <int K>
int HotAir(const StationRecord& r, int) {
    return r.hotShortcutAir[K];
}

// Read once for each channel of a soldering page. The order here is the page order, and the names
// are the keys ValueOf looks up, so renaming an entry changes what a lookup has to ask for.
const Field kChannelFields[] = {
    {QStringLiteral("TempeOffset"),
     [](const StationRecord& r, int ch) { return r.tempOffset[ch]; }},
    {QStringLiteral("ShutdownDelay"),
     [](const StationRecord& r, int ch) { return r.shutdownDelay[ch]; }},
    {QStringLiteral("StandbyTempe"),
     [](const StationRecord& r, int ch) { return r.standbyTemp[ch]; }},
    {QStringLiteral("StandbyDelay"),
     [](const StationRecord& r, int ch) { return r.standbyDelay[ch]; }},
    {QStringLiteral("TempeShortCut 1"), &Shortcut<0>},
    {QStringLiteral("TempeShortCut 2"), &Shortcut<1>},
    {QStringLiteral("TempeShortCut 3"), &Shortcut<2>},
    {QStringLiteral("LL"), [](const StationRecord& r, int ch) { return r.tempLower[ch]; }},
    {QStringLiteral("UL"), [](const StationRecord& r, int ch) { return r.tempUpper[ch]; }},
    // The operation page's "Lock" box.
    {QStringLiteral("Lock"), [](const StationRecord& r, int ch) { return r.channelLocked[ch]; }},
};

// The 7640's settings. Its hot air values sit at index 2 of the per-channel arrays, so the getters
// name that index themselves and ignore the channel argument.
const Field kHotAirFields[] = {
    {QStringLiteral("TempeOffset"), [](const StationRecord& r, int) { return r.tempOffset[2]; }},
    {QStringLiteral("TimingWork"), [](const StationRecord& r, int) { return r.workTime; }},
    {QStringLiteral("ShortCut 1 Tempe"), &HotTemp<0>},
    {QStringLiteral("ShortCut 1 Air"), &HotAir<0>},
    {QStringLiteral("ShortCut 2 Tempe"), &HotTemp<1>},
    {QStringLiteral("ShortCut 2 Air"), &HotAir<1>},
    {QStringLiteral("ShortCut 3 Tempe"), &HotTemp<2>},
    {QStringLiteral("ShortCut 3 Air"), &HotAir<2>},
    {QStringLiteral("Lower"), [](const StationRecord& r, int) { return r.tempLower[2]; }},
    {QStringLiteral("Upper"), [](const StationRecord& r, int) { return r.tempUpper[2]; }},
    {QStringLiteral("TempeLock"), [](const StationRecord& r, int) { return r.channelLocked[2]; }},
};

// Settings that belong to the whole station and appear once, whatever the channel count. The
// record holds the tone as "off" and the setting as "on", so the value is inverted: 0 in the
// record becomes 1, anything else becomes 0.
const Field kSystemFields[] = {
    {QStringLiteral("langue"), [](const StationRecord& r, int) { return r.language; }},
    {QStringLiteral("Keypad Tone"),
     [](const StationRecord& r, int) { return r.keypadToneOff == 0 ? 1 : 0; }},
};

// Every setting with the channel it reads (0-based), in page order.
std::vector<std::pair<SettingValue, int>> Layout(StationModel model, const StationRecord& r) {
    std::vector<std::pair<SettingValue, int>> out;
    // The 7640 yields 11 hot air settings and 2 system settings, 13 in all. A two-channel model
    // yields 10 per channel and the same 2, 22 in all.
    const bool hotAir = model == StationModel::Ri7640;
    if (hotAir) {
        for (const Field& f : kHotAirFields) {
            out.push_back({{f.name, f.read(r, 2)}, 2});
        }
    } else {
        const int channels = SpecOf(model).channelCount;
        for (int ch = 0; ch < channels; ++ch) {
            // The two-channel page tells its groups apart by their captions.
            const QString prefix =
                channels > 1 ? QStringLiteral("Channel%1 ").arg(ch + 1) : QString();
            // On a two-channel model the prefix keeps the names unique: "Channel1 LL" and
            // "Channel2 LL". With one channel the name stays a bare "LL".
            for (const Field& f : kChannelFields) {
                out.push_back({{prefix + f.name, f.read(r, ch)}, ch});
            }
        }
    }
    for (const Field& f : kSystemFields) {
        // The 7640 page spells its group "Langue".
        const QString name =
            hotAir && f.name == QStringLiteral("langue") ? QStringLiteral("Langue") : f.name;
        out.push_back({{name, f.read(r, 0)}, 0});
    }
    return out;
}

}  // namespace

// The match is exact, case included, so "langue" finds nothing in a 7640's settings, where the
// name is "Langue". An absent name gives nothing rather than 0, because 0 is a valid value.
std::optional<int> StationSettings::ValueOf(const QString& name) const {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const SettingValue& v) { return v.name == name; });
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->value;
}

std::vector<QString> SettingNames(StationModel model) {
    std::vector<QString> names;
    // Only the names are wanted, so a default record serves and the values read from it are
    // dropped.
    for (const auto& [value, channel] : Layout(model, StationRecord{})) {
        names.push_back(value.name);
    }
    return names;
}

// Fills what the state holds. The address, the time and the profiles keep their defaults, so a
// caller that needs them sets them afterwards.
StationSettings SettingsFromState(StationModel model, const StationState& state) {
    StationSettings s;
    s.model = model;
    s.serialText = state.serialText;
    s.versionText = state.versionText;
    s.unit = state.record.unit;
    for (const auto& [value, channel] : Layout(model, state.record)) {
        s.values.push_back(value);
    }
    return s;
}

QString ModelNumber(StationModel model) {
    switch (model) {
        case StationModel::Da3480:
            return QStringLiteral("3480");
        case StationModel::Ri7640:
            return QStringLiteral("7640");
        case StationModel::Di3420:
            return QStringLiteral("3420");
        case StationModel::Ro3310:
            return QStringLiteral("3310");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

// Searches through ModelNumber, so each number is spelled in one place. The cast needs the
// enumerators to run from 0 to kStationModelCount - 1 without gaps.
std::optional<StationModel> ModelFromNumber(const QString& number) {
    for (int i = 0; i < kStationModelCount; ++i) {
        const auto model = static_cast<StationModel>(i);
        if (ModelNumber(model) == number) {
            return model;
        }
    }
    return std::nullopt;
}

// Any value other than kUnitFahrenheit reads as Celsius.
QString UnitText(int unit) {
    return unit == kUnitFahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}
