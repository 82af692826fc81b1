/*
 * Compares a settings file with a station by turning both sides into display texts and comparing
 * those. CompareSettings builds the rows, and AllMatch and DifferenceText only read the flag set
 * there. The file decides what is listed: its model gives the value names and its profiles give
 * the profile rows.
 */
#include "settings_compare.h"

#include <algorithm>

namespace {

// The pointer leads into s.profiles, so it is valid only while s is unchanged; null means the
// number is not there.
const ProfileSetting* FindProfile(const StationSettings& s, int number) {
    const auto it = std::find_if(s.profiles.begin(), s.profiles.end(),
                                 [&](const ProfileSetting& p) { return p.number == number; });
    return it == s.profiles.end() ? nullptr : &*it;
}

QString ValueText(std::optional<int> v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

}  // namespace

QString ProfileText(const ProfileSetting& profile) {
    if (profile.points.empty()) {
        return QStringLiteral("empty");
    }
    QStringList points;
    for (const ProfilePoint& p : profile.points) {
        points << QStringLiteral("%1 s %2 %3 %").arg(p.time).arg(p.temperature).arg(p.air);
    }
    return QStringLiteral("%1 points: %2").arg(profile.points.size()).arg(points.join(", "));
}

std::vector<CompareRow> CompareSettings(const StationSettings& file,
                                        const StationSettings& station) {
    std::vector<CompareRow> rows;
    const auto add = [&rows](const QString& name, const QString& a, const QString& b) {
        // Since texts are compared, a value absent on both sides gives "-" twice and counts as
        // equal.
        rows.push_back({name, a, b, a != b});
    };
    add(QStringLiteral("Unit"), UnitText(file.unit), UnitText(station.unit));
    for (const QString& name : SettingNames(file.model)) {
        add(name, ValueText(file.ValueOf(name)), ValueText(station.ValueOf(name)));
    }
    for (const ProfileSetting& p : file.profiles) {
        const ProfileSetting* other = FindProfile(station, p.number);
        // A profile the station lacks shows "-", which differs from "empty", the text of a profile
        // without points.
        add(QString::asprintf("Profile %02d", p.number), ProfileText(p),
            other ? ProfileText(*other) : QStringLiteral("-"));
    }
    return rows;
}

bool AllMatch(const std::vector<CompareRow>& rows) {
    // An empty list of rows counts as a match.
    return std::none_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.differs; });
}

QString DifferenceText(const std::vector<CompareRow>& rows) {
    QStringList parts;
    for (const CompareRow& r : rows) {
        if (r.differs) {
            parts
                << QStringLiteral("%1: file %2, station %3").arg(r.name, r.fileText, r.stationText);
        }
    }
    return parts.join(QStringLiteral("; "));
}
