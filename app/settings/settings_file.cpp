/*
 * Turns station settings into JSON text and back, refusing on the way in whatever does not match
 * the expected layout exactly. SettingsFromJson checks from the outside inwards: repeated keys,
 * syntax, format and version, model, the set of top-level keys, the single fields, then the
 * settings and profiles. The model has to be known early, because it decides which setting names
 * are expected and whether profiles belong in the file. From the model on, the checks report
 * through one Reader, which keeps the first reason for refusal and stays failed afterwards.
 */
#include "settings_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "json_repeated_keys.h"
#include "model_table.h"

namespace {

const QString kFormatName = QStringLiteral("ZR_Tool station settings");
// The largest address that fits the uint8_t a settings link takes.
constexpr int kAddressMax = 255;

const QString kFormat = QStringLiteral("format");
const QString kFormatVersion = QStringLiteral("formatVersion");
const QString kModel = QStringLiteral("model");
const QString kAddress = QStringLiteral("address");
const QString kSerial = QStringLiteral("serialNumber");
const QString kVersion = QStringLiteral("version");
const QString kTime = QStringLiteral("time");
const QString kUnit = QStringLiteral("unit");
const QString kValues = QStringLiteral("values");
const QString kProfiles = QStringLiteral("profiles");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
const QString kNumber = QStringLiteral("number");
const QString kPoints = QStringLiteral("points");
// Spelt like kTime but found in another object: here a whole number in a profile point, there a
// date and time as text at the top level.
const QString kPointTime = QStringLiteral("time");
const QString kPointTempe = QStringLiteral("tempe");
const QString kPointAir = QStringLiteral("air");

// A JSON number that is a whole int.
std::optional<int> WholeNumber(const QJsonValue& v) {
    // Texts are not converted: "5" in quotes gives nothing.
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    // 5.0 passes as 5 and 5.5 does not. The bounds keep the cast below inside a 32-bit int, since
    // casting a double that does not fit is undefined.
    if (std::trunc(d) != d || d < -1e9 || d > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(d);
}

// The words that follow "not" in the messages. Undefined is what QJsonObject::value gives for an
// absent key, hence "missing".
QString TypeName(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("true/false");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("missing");
}

// Collects the first reason a file is refused; `where` names the object being read ("profile 3").
class Reader {
  public:
    // The pointer is kept, so the string must outlive the Reader. It is written only by the first
    // failure and stays untouched when all goes well.
    explicit Reader(QString* error) : error_(error) {}

    bool Ok() const { return ok_; }

    // Returns false in every case, so that a check can end with "return in.Fail(...)". Later
    // failures are dropped and the message stays with the first cause.
    bool Fail(const QString& where, const QString& text) {
        if (ok_) {
            *error_ = where.isEmpty() ? text : where + QStringLiteral(": ") + text;
            ok_ = false;
        }
        return false;
    }

    // Every key of `o` must be one of `known`, and every one of `known` present.
    bool Keys(const QJsonObject& o, const QStringList& known, const QString& where) {
        // Unknown keys are looked for before missing ones, so a misspelt key is reported as the
        // file has it: "pionts" gives unknown key "pionts" rather than "points" is missing.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!known.contains(it.key())) {
                return Fail(where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
            }
        }
        for (const QString& key : known) {
            if (!o.contains(key)) {
                return Fail(where, QStringLiteral("\"%1\" is missing").arg(key));
            }
        }
        // Not simply true: a failure recorded earlier still counts.
        return ok_;
    }

    std::optional<QString> Text(const QJsonObject& o, const QString& key, const QString& where) {
        const QJsonValue v = o.value(key);
        if (!v.isString()) {
            Wrong(o, key, QStringLiteral("a text"), where);
            return std::nullopt;
        }
        return v.toString();
    }

    // Like Text and List, it returns nothing only after recording the failure, so callers need no
    // message of their own.
    std::optional<int> Whole(const QJsonObject& o, const QString& key, const QString& where) {
        const std::optional<int> n = WholeNumber(o.value(key));
        if (!n) {
            Wrong(o, key, QStringLiteral("a whole number"), where);
        }
        return n;
    }

    std::optional<QJsonArray> List(const QJsonObject& o, const QString& key, const QString& where) {
        const QJsonValue v = o.value(key);
        if (!v.isArray()) {
            Wrong(o, key, QStringLiteral("a list"), where);
            return std::nullopt;
        }
        return v.toArray();
    }

    // Tells an absent key from one of the wrong type. An address given as the text "5" reads:
    // "address" must be a whole number, not "5".
    void Wrong(const QJsonObject& o, const QString& key, const QString& expected,
               const QString& where) {
        if (!o.contains(key)) {
            Fail(where, QStringLiteral("\"%1\" is missing").arg(key));
            return;
        }
        Fail(where,
             QStringLiteral("\"%1\" must be %2, not %3").arg(key, expected, Shown(o.value(key))));
    }

    // Takes the value itself instead of a key, because the entries of a list have none; `where`
    // has to say which entry it is.
    std::optional<QJsonObject> Object(const QJsonValue& v, const QString& where) {
        if (!v.isObject()) {
            Fail(where, QStringLiteral("must be an object, not %1").arg(TypeName(v)));
            return std::nullopt;
        }
        return v.toObject();
    }

    // A number or a text as written, anything else by its type.
    static QString Shown(const QJsonValue& v) {
        if (v.isDouble()) {
            return QString::number(v.toDouble());
        }
        if (v.isString()) {
            return QStringLiteral("\"%1\"").arg(v.toString());
        }
        return TypeName(v);
    }

  private:
    QString* error_;
    bool ok_ = true;
};

// An empty profile still gets its "points" key with an empty list, since ReadProfiles refuses a
// profile without one.
QJsonArray ProfilesToJson(const std::vector<ProfileSetting>& profiles) {
    QJsonArray out;
    for (const ProfileSetting& p : profiles) {
        QJsonArray points;
        for (const ProfilePoint& point : p.points) {
            points.append(QJsonObject{{kPointTime, point.time},
                                      {kPointTempe, point.temperature},
                                      {kPointAir, point.air}});
        }
        out.append(QJsonObject{{kNumber, p.number}, {kPoints, points}});
    }
    return out;
}

// Expects s.values to be empty and fills it with exactly the settings of the model, each once. On
// false the reason is already in the Reader and s may be partly filled.
bool ReadValues(Reader& in, const QJsonArray& entries, StationModel model, StationSettings& s) {
    QSet<QString> seen;
    const std::vector<QString> expected = SettingNames(model);
    const QSet<QString> known(expected.begin(), expected.end());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Entries are counted from 1 in messages, so index 0 is "entry 1".
        const QString where = QStringLiteral("\"values\" entry %1").arg(i + 1);
        const std::optional<QJsonObject> o = in.Object(entries.at(i), where);
        if (!o) {
            return false;
        }
        // The name first, so that a message about the rest can name the setting.
        const std::optional<QString> name =
            o->contains(kName) ? in.Text(*o, kName, where) : std::optional<QString>();
        // Only a name of the wrong type stops here. An absent name was not asked for and is
        // reported by Keys below.
        if (!in.Ok()) {
            return false;
        }
        const QString setting = name ? QStringLiteral("setting \"%1\"").arg(*name) : where;
        // Once this passes the name is present and a text, which is what allows *name to be used
        // from here on.
        if (!in.Keys(*o, {kName, kValue}, setting)) {
            return false;
        }
        if (!known.contains(*name)) {
            return in.Fail(
                {},
                QStringLiteral("unknown setting \"%1\" for the %2").arg(*name, ModelNumber(model)));
        }
        // The scan for repeated keys does not see this case: the same name in two entries is an
        // equal value in two objects, not a key given twice in one.
        if (seen.contains(*name)) {
            return in.Fail({}, QStringLiteral("setting \"%1\" appears twice").arg(*name));
        }
        const std::optional<int> value = WholeNumber(o->value(kValue));
        if (!value) {
            return in.Fail({}, QStringLiteral("setting \"%1\" is not a whole number: %2")
                                   .arg(*name, Reader::Shown(o->value(kValue))));
        }
        seen.insert(*name);
        s.values.push_back({*name, *value});
    }
    // Unknown and repeated names are already refused, so the only thing left to find is a setting
    // no entry gave.
    for (const QString& name : expected) {
        if (!seen.contains(name)) {
            return in.Fail({}, QStringLiteral("setting \"%1\" is missing").arg(name));
        }
    }
    // Page order, whatever order the file had.
    std::vector<SettingValue> ordered;
    for (const QString& name : expected) {
        // Dereferenced without a test, as the loop above has shown that every expected name was
        // read.
        ordered.push_back({name, *s.ValueOf(name)});
    }
    s.values = ordered;
    return true;
}

// Checks the shape of a point and the type of its numbers, not their ranges.
std::optional<ProfilePoint> ReadPoint(Reader& in, const QJsonValue& json, const QString& where) {
    const std::optional<QJsonObject> o = in.Object(json, where);
    if (!o || !in.Keys(*o, {kPointTime, kPointTempe, kPointAir}, where)) {
        return std::nullopt;
    }
    // Each number is read only if the one before it was, so a value in air means that all three
    // are there. The test below needs to look at air alone.
    const auto time = in.Whole(*o, kPointTime, where);
    const auto tempe = time ? in.Whole(*o, kPointTempe, where) : std::nullopt;
    const auto air = tempe ? in.Whole(*o, kPointAir, where) : std::nullopt;
    if (!air) {
        return std::nullopt;
    }
    return ProfilePoint{*time, *tempe, *air};
}

// A profile is emptied only by an explicit empty "points" list: a missing, misspelt or null key
// refuses the file instead, for an empty profile is written as a delete.
bool ReadProfiles(Reader& in, const QJsonArray& entries, StationSettings& s) {
    // The right count, with every number in range and none used twice, leaves no profile out. None
    // of the three checks would show that alone.
    if (entries.size() != kProfileCount) {
        return in.Fail({}, QStringLiteral("\"profiles\" must list the %1 profiles, not %2")
                               .arg(kProfileCount)
                               .arg(entries.size()));
    }
    QSet<int> seen;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString entry = QStringLiteral("\"profiles\" entry %1").arg(i + 1);
        const std::optional<QJsonObject> o = in.Object(entries.at(i), entry);
        if (!o) {
            return false;
        }
        // Read before the keys are checked, so that the messages after it can name the profile by
        // its number instead of its place in the list. An absent number fails here too and is
        // shown as "missing".
        const std::optional<int> number = WholeNumber(o->value(kNumber));
        if (!number || *number < 1 || *number > kProfileCount || seen.contains(*number)) {
            return in.Fail(entry, QStringLiteral("profile numbers must be 1..%1, each once, not %2")
                                      .arg(kProfileCount)
                                      .arg(Reader::Shown(o->value(kNumber))));
        }
        seen.insert(*number);
        const QString where = QStringLiteral("profile %1").arg(*number);
        if (!in.Keys(*o, {kNumber, kPoints}, where)) {
            return false;
        }
        const std::optional<QJsonArray> points = in.List(*o, kPoints, where);
        if (!points) {
            return false;
        }
        // Tested before the points are read, so an overlong list is refused as such and not for a
        // fault in one of its points. An empty list passes and gives an empty profile.
        if (points->size() > kProfilePoints.high) {
            return in.Fail(where, QStringLiteral("more than %1 points").arg(kProfilePoints.high));
        }
        // Starts without points; they are added in the order of the file, which is kept.
        ProfileSetting p{*number, {}};
        for (qsizetype k = 0; k < points->size(); ++k) {
            const auto point =
                ReadPoint(in, points->at(k), where + QStringLiteral(", point %1").arg(k + 1));
            if (!point) {
                return false;
            }
            p.points.push_back(*point);
        }
        s.profiles.push_back(std::move(p));
    }
    // Number order, whatever order the file had. The numbers are distinct, so the result does not
    // depend on how equal ones would be sorted.
    std::sort(s.profiles.begin(), s.profiles.end(),
              [](const ProfileSetting& a, const ProfileSetting& b) { return a.number < b.number; });
    return true;
}

}  // namespace

// Writes what it is given without checking it. QJsonObject sorts its keys, so the order of the
// lines below does not show in the file; the lists do keep their order, and the values come out as
// they stand in s.values.
QByteArray SettingsToJson(const StationSettings& s) {
    QJsonArray values;
    for (const SettingValue& v : s.values) {
        values.append(QJsonObject{{kName, v.name}, {kValue, v.value}});
    }
    QJsonObject root{
        {kFormat, kFormatName},
        {kFormatVersion, kSettingsFormatVersion},
        {kModel, ModelNumber(s.model)},
        {kAddress, s.address},
        {kSerial, s.serialText},
        {kVersion, s.versionText},
        {kTime, s.time.toString(Qt::ISODate)},
        {kUnit, UnitText(s.unit)},
        {kValues, values},
    };
    // The key must be there for a model with profiles and absent for any other, or
    // SettingsFromJson refuses the file.
    if (SpecOf(s.model).hasProfiles) {
        root.insert(kProfiles, ProfilesToJson(s.profiles));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Each check relies on the ones before it, so their order matters. The settings are built in a
// local object and returned only when everything has passed, so a caller never gets a half-read
// file.
std::optional<StationSettings> SettingsFromJson(const QByteArray& json, QString* error) {
    // QJsonDocument keeps the last of a repeated key: a file edited by hand could lose a profile
    // or a value without a word.
    if (const std::optional<RepeatedKey> repeated = FindRepeatedKey(json)) {
        *error = QStringLiteral("key \"%1\" given twice in %2 (line %3)")
                     .arg(repeated->key, repeated->place)
                     .arg(repeated->line);
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not a settings file: %1 at byte %2")
                     .arg(parse.errorString())
                     .arg(parse.offset);
        return std::nullopt;
    }
    // A document whose root is a list gives an empty object here, and the format check below then
    // refuses it.
    const QJsonObject root = doc.object();
    if (root.value(kFormat).toString() != kFormatName) {
        *error = QStringLiteral("not a settings file: \"format\" is not \"%1\"").arg(kFormatName);
        return std::nullopt;
    }
    const std::optional<int> version = WholeNumber(root.value(kFormatVersion));
    // An empty optional differs from every number, so a version that is absent, a text or a
    // fraction is refused here as well.
    if (version != kSettingsFormatVersion) {
        *error = QStringLiteral("settings file format version %1 is not supported (expected %2)")
                     .arg(Reader::Shown(root.value(kFormatVersion)))
                     .arg(kSettingsFormatVersion);
        return std::nullopt;
    }
    // The checks above write *error directly and return at once; those from here on go through the
    // Reader.
    Reader in(error);
    const std::optional<QString> modelText = in.Text(root, kModel, {});
    if (!modelText) {
        return std::nullopt;
    }
    const std::optional<StationModel> model = ModelOfNumber(*modelText);
    if (!model) {
        in.Fail({}, QStringLiteral("unknown model \"%1\"").arg(*modelText));
        return std::nullopt;
    }
    // The full set of top-level keys for this model: Keys refuses a file with one more or one
    // fewer.
    QStringList keys{kFormat,  kFormatVersion, kModel, kAddress, kSerial,
                     kVersion, kTime,          kUnit,  kValues};
    if (SpecOf(*model).hasProfiles) {
        keys << kProfiles;
    } else if (root.contains(kProfiles)) {
        // Caught ahead of Keys, which would only call "profiles" an unknown key and not say that
        // the model is the reason.
        in.Fail({}, QStringLiteral("the %1 has no profiles").arg(*modelText));
        return std::nullopt;
    }
    if (!in.Keys(root, keys, {})) {
        return std::nullopt;
    }
    StationSettings s;
    s.model = *model;
    // From here to the common test of in.Ok() a failure does not return at once. Each later read
    // is skipped when one before it has failed, and its optional stays empty.
    const std::optional<QString> unit = in.Text(root, kUnit, {});
    if (unit && *unit != UnitText(kUnitCelsius) && *unit != UnitText(kUnitFahrenheit)) {
        in.Fail({}, QStringLiteral("unit must be \"C\" or \"F\", not \"%1\"").arg(*unit));
    }
    const std::optional<int> address = in.Ok() ? in.Whole(root, kAddress, {}) : std::nullopt;
    if (address && (*address < 0 || *address > kAddressMax)) {
        in.Fail({},
                QStringLiteral("\"address\" must be 0..%1, not %2").arg(kAddressMax).arg(*address));
    }
    const std::optional<QString> serial = in.Ok() ? in.Text(root, kSerial, {}) : std::nullopt;
    const std::optional<QString> versionText = in.Ok() ? in.Text(root, kVersion, {}) : std::nullopt;
    const std::optional<QString> time = in.Ok() ? in.Text(root, kTime, {}) : std::nullopt;
    if (time) {
        s.time = QDateTime::fromString(*time, Qt::ISODate);
        // To the second, as files are written: a saved file reads back as it was.
        s.time = s.time.addMSecs(-s.time.time().msec());
        // An invalid time is still invalid after the milliseconds are taken off, so one test after
        // that step is enough. A time ending in 07.250 has 250 ms removed and becomes 07.
        if (!s.time.isValid()) {
            in.Fail({}, QStringLiteral("\"time\" must be a date and time as 2026-03-04T05:06:07, "
                                       "not \"%1\"")
                            .arg(*time));
        }
    }
    if (!in.Ok()) {
        return std::nullopt;
    }
    // The text is known to be one of the two units by now, so whatever is not Fahrenheit is
    // Celsius.
    s.unit = unit == UnitText(kUnitFahrenheit) ? kUnitFahrenheit : kUnitCelsius;
    // The fallbacks here and in the two lines below are not reached: with in.Ok() true each of
    // these optionals holds a value.
    s.address = address.value_or(0);
    s.serialText = serial.value_or(QString());
    s.versionText = versionText.value_or(QString());
    const std::optional<QJsonArray> values = in.List(root, kValues, {});
    // Read after the single fields, so a wrong unit or address is reported ahead of a wrong
    // setting.
    if (!values || !ReadValues(in, *values, *model, s)) {
        return std::nullopt;
    }
    if (SpecOf(*model).hasProfiles) {
        const std::optional<QJsonArray> profiles = in.List(root, kProfiles, {});
        if (!profiles || !ReadProfiles(in, *profiles, s)) {
            return std::nullopt;
        }
    }
    return s;
}
