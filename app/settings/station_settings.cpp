/*
 * Maps a station's flat record to a list of named values and back, so that settings can be
 * compared, stored and shown by name. Two tables pair each name with a function that returns a
 * reference to the record's field, and ForEachField walks them for the model in page order.
 * SettingsFromState and SettingNames go through Layout, which collects the pairs, while
 * PutSettingsIntoRecord uses the same walk to assign. The keypad tone is handled apart in both
 * directions, since the record holds its opposite.
 */
#include "station_settings.h"

#include <algorithm>

#include "station_state.h"

namespace {

struct Field {
    QString name;
    // Returns a reference, so one entry serves both for reading a field and for writing it.
    int& (*at)(StationRecord& r, int channel);
};

// Shortcut k of a channel; k is bound by the table below.
template <int K>
int& Shortcut(StationRecord& r, int ch) {
    // K counts from 0, so the setting "TempeShortCut 1" is Shortcut<0>. It is a template argument
    // because a plain function pointer cannot carry the number along.
    return r.shortcutTemp[ch][K];
}
// Hot air has a single set of shortcuts; the channel is taken only to fit the pointer type in
// Field and is ignored.
template <int K>
int& HotTemp(StationRecord& r, int) {
    return r.hotShortcutTemp[K];
}
template <int K>
int& HotAir(StationRecord& r, int) {
    return r.hotShortcutAir[K];
}

// The names are the keys by which ValueOf finds a value, and the order is the one in which
// settings are listed. Changing a name here means that values stored under the old one are no
// longer found.
const Field kChannelFields[] = {
    {QStringLiteral("TempeOffset"),
     [](StationRecord& r, int ch) -> int& { return r.tempOffset[ch]; }},
    {QStringLiteral("ShutdownDelay"),
     [](StationRecord& r, int ch) -> int& { return r.shutdownDelay[ch]; }},
    {QStringLiteral("StandbyTempe"),
     [](StationRecord& r, int ch) -> int& { return r.standbyTemp[ch]; }},
    {QStringLiteral("StandbyDelay"),
     [](StationRecord& r, int ch) -> int& { return r.standbyDelay[ch]; }},
    {QStringLiteral("TempeShortCut 1"), &Shortcut<0>},
    {QStringLiteral("TempeShortCut 2"), &Shortcut<1>},
    {QStringLiteral("TempeShortCut 3"), &Shortcut<2>},
    {QStringLiteral("LL"), [](StationRecord& r, int ch) -> int& { return r.tempLower[ch]; }},
    {QStringLiteral("UL"), [](StationRecord& r, int ch) -> int& { return r.tempUpper[ch]; }},
    // The operation page's "Lock" box.
    {QStringLiteral("Lock"), [](StationRecord& r, int ch) -> int& { return r.channelLocked[ch]; }},
};

// In the arrays kept per channel, hot air uses index 2.
const Field kHotAirFields[] = {
    {QStringLiteral("TempeOffset"), [](StationRecord& r, int) -> int& { return r.tempOffset[2]; }},
    {QStringLiteral("TimingWork"), [](StationRecord& r, int) -> int& { return r.workTime; }},
    {QStringLiteral("ShortCut 1 Tempe"), &HotTemp<0>},
    {QStringLiteral("ShortCut 1 Air"), &HotAir<0>},
    {QStringLiteral("ShortCut 2 Tempe"), &HotTemp<1>},
    {QStringLiteral("ShortCut 2 Air"), &HotAir<1>},
    {QStringLiteral("ShortCut 3 Tempe"), &HotTemp<2>},
    {QStringLiteral("ShortCut 3 Air"), &HotAir<2>},
    {QStringLiteral("Lower"), [](StationRecord& r, int) -> int& { return r.tempLower[2]; }},
    {QStringLiteral("Upper"), [](StationRecord& r, int) -> int& { return r.tempUpper[2]; }},
    {QStringLiteral("TempeLock"), [](StationRecord& r, int) -> int& { return r.channelLocked[2]; }},
};

const QString kKeypadTone = QStringLiteral("Keypad Tone");

// Every setting but the keypad tone (held inverted as "keypadToneOff"), with the record field it
// is kept in, in page order.
template <typename Visit>
void ForEachField(StationModel model, StationRecord& r, Visit visit) {
    const bool hotAir = model == StationModel::Ri7640;
    if (hotAir) {
        for (const Field& f : kHotAirFields) {
            visit(f.name, f.at(r, 2), 2);
        }
    } else {
        const int channels = SpecOf(model).channelCount;
        for (int ch = 0; ch < channels; ++ch) {
            // The two-channel page tells its groups apart by their captions.
            const QString prefix =
                channels > 1 ? QStringLiteral("Channel%1 ").arg(ch + 1) : QString();
            // The prefix also keeps the names unique, as in "Channel2 LL"; without it a search by
            // name would find the first channel's value for both.
            for (const Field& f : kChannelFields) {
                visit(prefix + f.name, f.at(r, ch), ch);
            }
        }
    }
    // The 7640 page spells its group "Langue".
    visit(hotAir ? QStringLiteral("Langue") : QStringLiteral("langue"), r.language, 0);
}

// Every setting with the channel it reads (0-based), in page order.
std::vector<std::pair<SettingValue, int>> Layout(StationModel model, const StationRecord& record) {
    std::vector<std::pair<SettingValue, int>> out;
    // The accessors need a record they could change, so the walk runs over a copy and the caller's
    // stays const.
    StationRecord r = record;
    ForEachField(model, r, [&out](const QString& name, int& field, int channel) {
        out.push_back({{name, field}, channel});
    });
    // Turned round for the list: keypadToneOff 0 becomes 1, and any other value becomes 0.
    out.push_back({{kKeypadTone, r.keypadToneOff == 0 ? 1 : 0}, 0});
    return out;
}

}  // namespace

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
    // Only the names are used, so an empty record will do.
    for (const auto& [value, channel] : Layout(model, StationRecord{})) {
        names.push_back(value.name);
    }
    return names;
}

StationSettings SettingsFromState(StationModel model, const StationState& state) {
    StationSettings s;
    s.model = model;
    s.serialText = state.serialText;
    s.versionText = state.versionText;
    s.unit = state.record.unit;
    // The address, time and profiles are not filled in here, as they are not taken from the state;
    // SettingsRun::SettingsRead adds them.
    for (const auto& [value, channel] : Layout(model, state.record)) {
        s.values.push_back(value);
    }
    return s;
}

void PutSettingsIntoRecord(const StationSettings& s, StationRecord& r) {
    r.unit = s.unit;
    ForEachField(s.model, r, [&s](const QString& name, int& field, int) {
        // A setting missing from the list leaves the record's field unchanged, so a partial list
        // can be laid over a filled record. The unit above is always overwritten.
        if (const std::optional<int> v = s.ValueOf(name)) {
            field = *v;
        }
    });
    if (const std::optional<int> tone = s.ValueOf(kKeypadTone)) {
        // Only 1 switches the tone on; any other value is stored as off.
        r.keypadToneOff = *tone == 1 ? 0 : 1;
    }
    // The profile the profile page holds.
    for (const ProfileSetting& p : s.profiles) {
        // The record has room for one profile, so only the one with its current number is copied.
        // If none matches, the points already there stay.
        if (p.number != r.profileNumber) {
            continue;
        }
        // Points beyond the size of the arrays are dropped, which keeps the loop below within
        // bounds.
        const int count =
            std::min(static_cast<int>(p.points.size()), static_cast<int>(r.profileTime.size()));
        r.profilePointCount = count;
        r.profileTotalTime = 0;
        // Cleared first, so that a shorter profile leaves no old points behind its last one. The
        // total is summed afresh: times of 10, 20 and 30 give a count of 3 and a total of 60.
        r.profileTime.fill(0);
        r.profileTemp.fill(0);
        r.profileAir.fill(0);
        for (int i = 0; i < count; ++i) {
            r.profileTime[i] = p.points[i].time;
            r.profileTemp[i] = p.points[i].temperature;
            r.profileAir[i] = p.points[i].air;
            r.profileTotalTime += p.points[i].time;
        }
    }
}

QString UnitText(int unit) {
    // Any unit other than Fahrenheit is shown as "C".
    return unit == kUnitFahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}
