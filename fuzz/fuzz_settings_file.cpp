// Feeds arbitrary file contents to the settings file loader and its scan for repeated keys. A
// repeated key must refuse the file. A file it accepts must hold what the
// format promises (every setting of its model once, in page order; the 7640's 25 profiles, each
// of at most 9 points), must come back unchanged through a save, and must give a write plan that
// is either refused with nothing in it or made of texts the link can carry.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "json_repeated_keys.h"
#include "model_table.h"
#include "settings_file.h"
#include "settings_plan.h"

namespace {

constexpr int kCommandTextMin = 3;
constexpr int kCommandTextMax = 193;

void CheckShape(const StationSettings& s) {
    const std::vector<QString> names = SettingNames(s.model);
    Check(s.values.size() == names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        Check(s.values[i].name == names[i]);
    }
    Check(s.unit == kUnitCelsius || s.unit == kUnitFahrenheit);
    Check(s.address >= 0 && s.address <= 255);
    if (!SpecOf(s.model).hasProfiles) {
        Check(s.profiles.empty());
        return;
    }
    Check(s.profiles.size() == static_cast<size_t>(kProfileCount));
    for (size_t i = 0; i < s.profiles.size(); ++i) {
        Check(s.profiles[i].number == static_cast<int>(i) + 1);
        Check(s.profiles[i].points.size() <= static_cast<size_t>(kProfilePoints.high));
    }
}

bool Same(const StationSettings& a, const StationSettings& b) {
    if (a.model != b.model || a.address != b.address || a.serialText != b.serialText ||
        a.versionText != b.versionText || a.time != b.time || a.unit != b.unit ||
        a.values.size() != b.values.size() || a.profiles.size() != b.profiles.size()) {
        return false;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i].name != b.values[i].name || a.values[i].value != b.values[i].value) {
            return false;
        }
    }
    for (size_t i = 0; i < a.profiles.size(); ++i) {
        const auto& p = a.profiles[i].points;
        const auto& q = b.profiles[i].points;
        if (a.profiles[i].number != b.profiles[i].number || p.size() != q.size()) {
            return false;
        }
        for (size_t k = 0; k < p.size(); ++k) {
            if (p[k].time != q[k].time || p[k].temperature != q[k].temperature ||
                p[k].air != q[k].air) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<StationSettings> s = SettingsFromJson(content, &error);
    // A repeated key, wherever it is, refuses the file, naming it.
    if (const std::optional<RepeatedKey> repeated = FindRepeatedKey(content)) {
        Check(!s && error.contains(QLatin1Char('"') + repeated->key + QLatin1Char('"')));
        Check(repeated->line >= 1 && !repeated->place.isEmpty());
    }
    if (!s) {
        Check(!error.isEmpty());
        return 0;
    }
    CheckShape(*s);
    QString again;
    const std::optional<StationSettings> back = SettingsFromJson(SettingsToJson(*s), &again);
    Check(back.has_value() && Same(*s, *back));

    const SettingsWritePlan plan = BuildWritePlan(*s, s->model);
    if (!plan.Ok()) {
        Check(plan.commands.isEmpty());
        return 0;
    }
    Check(!plan.commands.isEmpty());
    for (const QString& command : plan.commands) {
        Check(command.size() >= kCommandTextMin && command.size() <= kCommandTextMax);
        Check(command.startsWith(QLatin1Char('C')));
    }
    return 0;
}
