#include "settings_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

#include "model_table.h"

namespace {

const QString kFormatName = QStringLiteral("ZR_Tool station settings");

// A JSON number that is a whole int.
std::optional<int> WholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    if (std::trunc(d) != d || d < -1e9 || d > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(d);
}

QJsonArray ProfilesToJson(const std::vector<ProfileSetting>& profiles) {
    QJsonArray out;
    for (const ProfileSetting& p : profiles) {
        QJsonArray points;
        for (const ProfilePoint& point : p.points) {
            points.append(QJsonObject{{QStringLiteral("time"), point.time},
                                      {QStringLiteral("tempe"), point.temperature},
                                      {QStringLiteral("air"), point.air}});
        }
        out.append(
            QJsonObject{{QStringLiteral("number"), p.number}, {QStringLiteral("points"), points}});
    }
    return out;
}

bool ReadValues(const QJsonValue& json, StationModel model, StationSettings& s, QString* error) {
    if (!json.isArray()) {
        *error = QStringLiteral("\"values\" must be a list");
        return false;
    }
    QSet<QString> seen;
    const std::vector<QString> expected = SettingNames(model);
    const QSet<QString> known(expected.begin(), expected.end());
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonObject o = entry.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        if (!known.contains(name)) {
            *error =
                QStringLiteral("unknown setting \"%1\" for the %2").arg(name, ModelNumber(model));
            return false;
        }
        if (seen.contains(name)) {
            *error = QStringLiteral("setting \"%1\" appears twice").arg(name);
            return false;
        }
        const std::optional<int> value = WholeNumber(o.value(QStringLiteral("value")));
        if (!value) {
            *error = QStringLiteral("setting \"%1\" is not a whole number").arg(name);
            return false;
        }
        seen.insert(name);
        s.values.push_back({name, *value});
    }
    for (const QString& name : expected) {
        if (!seen.contains(name)) {
            *error = QStringLiteral("setting \"%1\" is missing").arg(name);
            return false;
        }
    }
    // Page order, whatever order the file had.
    std::vector<SettingValue> ordered;
    for (const QString& name : expected) {
        ordered.push_back({name, *s.ValueOf(name)});
    }
    s.values = ordered;
    return true;
}

bool ReadProfiles(const QJsonValue& json, StationModel model, StationSettings& s, QString* error) {
    if (!SpecOf(model).hasProfiles) {
        if (!json.isUndefined() && !json.toArray().isEmpty()) {
            *error = QStringLiteral("the %1 has no profiles").arg(ModelNumber(model));
            return false;
        }
        return true;
    }
    if (!json.isArray() || json.toArray().size() != kProfileCount) {
        *error = QStringLiteral("\"profiles\" must list the %1 profiles").arg(kProfileCount);
        return false;
    }
    QSet<int> seen;
    for (const QJsonValue& entry : json.toArray()) {
        const QJsonObject o = entry.toObject();
        const std::optional<int> number = WholeNumber(o.value(QStringLiteral("number")));
        if (!number || *number < 1 || *number > kProfileCount || seen.contains(*number)) {
            *error = QStringLiteral("profile numbers must be 1..%1, each once").arg(kProfileCount);
            return false;
        }
        seen.insert(*number);
        const QJsonArray points = o.value(QStringLiteral("points")).toArray();
        if (points.size() > kProfilePoints.high) {
            *error = QStringLiteral("profile %1 has more than %2 points")
                         .arg(*number)
                         .arg(kProfilePoints.high);
            return false;
        }
        ProfileSetting p{*number, {}};
        for (const QJsonValue& pointJson : points) {
            const QJsonObject po = pointJson.toObject();
            const auto time = WholeNumber(po.value(QStringLiteral("time")));
            const auto tempe = WholeNumber(po.value(QStringLiteral("tempe")));
            const auto air = WholeNumber(po.value(QStringLiteral("air")));
            if (!time || !tempe || !air) {
                *error = QStringLiteral("profile %1: a point needs whole numbers time, tempe, air")
                             .arg(*number);
                return false;
            }
            p.points.push_back({*time, *tempe, *air});
        }
        s.profiles.push_back(std::move(p));
    }
    std::sort(s.profiles.begin(), s.profiles.end(),
              [](const ProfileSetting& a, const ProfileSetting& b) { return a.number < b.number; });
    return true;
}

}  // namespace

QByteArray SettingsToJson(const StationSettings& s) {
    QJsonArray values;
    for (const SettingValue& v : s.values) {
        values.append(
            QJsonObject{{QStringLiteral("name"), v.name}, {QStringLiteral("value"), v.value}});
    }
    QJsonObject root{
        {QStringLiteral("format"), kFormatName},
        {QStringLiteral("formatVersion"), kSettingsFormatVersion},
        {QStringLiteral("model"), ModelNumber(s.model)},
        {QStringLiteral("address"), s.address},
        {QStringLiteral("serialNumber"), s.serialText},
        {QStringLiteral("version"), s.versionText},
        {QStringLiteral("time"), s.time.toString(Qt::ISODate)},
        {QStringLiteral("unit"), UnitText(s.unit)},
        {QStringLiteral("values"), values},
    };
    if (SpecOf(s.model).hasProfiles) {
        root.insert(QStringLiteral("profiles"), ProfilesToJson(s.profiles));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<StationSettings> SettingsFromJson(const QByteArray& json, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not a settings file: %1 at byte %2")
                     .arg(parse.errorString())
                     .arg(parse.offset);
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormatName) {
        *error = QStringLiteral("not a settings file: \"format\" is not \"%1\"").arg(kFormatName);
        return std::nullopt;
    }
    const std::optional<int> version = WholeNumber(root.value(QStringLiteral("formatVersion")));
    if (version != kSettingsFormatVersion) {
        *error = QStringLiteral("settings file format version %1 is not supported (expected %2)")
                     .arg(root.value(QStringLiteral("formatVersion")).toVariant().toString())
                     .arg(kSettingsFormatVersion);
        return std::nullopt;
    }
    const QString modelText = root.value(QStringLiteral("model")).toString();
    const std::optional<StationModel> model = ModelFromNumber(modelText);
    if (!model) {
        *error = QStringLiteral("unknown model \"%1\"").arg(modelText);
        return std::nullopt;
    }
    StationSettings s;
    s.model = *model;
    const QString unit = root.value(QStringLiteral("unit")).toString();
    if (unit != UnitText(kUnitCelsius) && unit != UnitText(kUnitFahrenheit)) {
        *error = QStringLiteral("unit must be \"C\" or \"F\", not \"%1\"").arg(unit);
        return std::nullopt;
    }
    s.unit = unit == UnitText(kUnitFahrenheit) ? kUnitFahrenheit : kUnitCelsius;
    s.address = WholeNumber(root.value(QStringLiteral("address"))).value_or(0);
    s.serialText = root.value(QStringLiteral("serialNumber")).toString();
    s.versionText = root.value(QStringLiteral("version")).toString();
    s.time = QDateTime::fromString(root.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!ReadValues(root.value(QStringLiteral("values")), *model, s, error) ||
        !ReadProfiles(root.value(QStringLiteral("profiles")), *model, s, error)) {
        return std::nullopt;
    }
    return s;
}
