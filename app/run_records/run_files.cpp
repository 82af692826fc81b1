/*
 * Converts a run to its kept form and back: a JSON summary and a CSV of samples with CR LF line
 * ends. RunSummaryJson and ReadRunSummary share their key names, and RunSampleRow and
 * ReadRunSamples their columns, so a change on one side needs the same change on the other.
 * Derived values such as the verdict, the total time and the planned temperature are written but
 * not loaded. Both readers build a local result and hand it over only when everything has been
 * read, so a failed read leaves the caller's data as it was and gives the reason in `error`.
 */
#include "run_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// ReadRunSummary accepts exactly this text, so changing it shuts out the records already written.
constexpr const char* kFormat = "zr-run-record 1";
// Holds no colon, which Windows does not allow in file names; running from year to second, it
// makes folder names sort by start time.
constexpr const char* kTimeFormat = "yyyy-MM-dd_HH-mm-ss";

// An absent value is written as null and its key is kept, because Reader::OptInt accepts null but
// not a missing key.
QJsonValue OptionalInt(const std::optional<int>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Run times and figures to the tenth the station reports.
double Tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

QJsonValue OptionalDouble(const std::optional<double>& v) {
    return v ? QJsonValue(Tenth(*v)) : QJsonValue(QJsonValue::Null);
}

// "12" (whole seconds) or "12.3" (with the station's tenth).
QByteArray RunTimeText(const RunSample& s) {
    // `tenths` is the whole time in tenths, not just the digit: 123 gives "12.3". A negative value
    // means the time has whole seconds only.
    return s.tenths >= 0
               ? QByteArray::number(s.tenths / 10) + '.' + QByteArray::number(s.tenths % 10)
               : QByteArray::number(s.time);
}

// Reads RunTimeText back: digits, then at most one '.' and a single digit.
bool ReadRunTime(const QByteArray& text, RunSample* s) {
    const qsizetype dot = text.indexOf('.');
    const QByteArray whole = dot < 0 ? text : text.left(dot);
    // Digits are checked one by one because toInt alone would also take a sign or surrounding
    // spaces.
    const bool digits = !whole.isEmpty() && std::all_of(whole.begin(), whole.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    bool ok = false;
    s->time = whole.toInt(&ok);
    if (!digits || !ok) {
        return false;
    }
    if (dot < 0) {
        // Marks the time as whole seconds, so RunTimeText writes it back without a point.
        s->tenths = -1;
        return true;
    }
    const QByteArray tenth = text.mid(dot + 1);
    // The limit on `time` leaves room for the multiplication by ten and the added digit within an
    // int.
    if (tenth.size() != 1 || tenth[0] < '0' || tenth[0] > '9' || s->time > INT_MAX / 10 - 1) {
        return false;
    }
    // "12.3" becomes 12 * 10 + 3 = 123.
    s->tenths = s->time * 10 + (tenth[0] - '0');
    return true;
}

QJsonValue Time(const QDateTime& t) {
    // Fixing the offset makes the text carry it; a plain local time would be written without one
    // and read differently in another time zone. An invalid time becomes null, which OptTime turns
    // back into an invalid one.
    return t.isValid() ? QJsonValue(t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate))
                       : QJsonValue(QJsonValue::Null);
}

// Strict reading: every key must be there with its type.
class Reader {
  public:
    // The first problem sticks: after it the getters return empty values and leave the message
    // alone. A caller can therefore read many keys in a row and test ok() once at the end.
    explicit Reader(QString* error) : error_(error) {}
    bool ok() const { return ok_; }

    QJsonObject Object(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        if (ok_ && !v.isObject()) {
            Fail(key, "an object");
        }
        return v.toObject();
    }
    QJsonArray Array(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        if (ok_ && !v.isArray()) {
            Fail(key, "a list");
        }
        return v.toArray();
    }
    QString String(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        if (ok_ && !v.isString()) {
            Fail(key, "a text");
        }
        return v.toString();
    }
    int Int(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        // toInt yields 0 for a number that is not whole or does not fit an int, so the comparison
        // fails: 1.5 is held against 0 and refused.
        if (ok_ && (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))) {
            Fail(key, "a whole number");
        }
        return v.toInt();
    }
    std::optional<int> OptInt(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        // Only an explicit null counts as no value; a key that is missing has already failed in
        // Need.
        if (!ok_ || v.isNull()) {
            return std::nullopt;
        }
        return Int(o, key);
    }
    QDateTime OptTime(const QJsonObject& o, const char* key) {
        const QJsonValue v = Need(o, key);
        if (!ok_ || v.isNull()) {
            return {};
        }
        const QDateTime t = QDateTime::fromString(String(o, key), Qt::ISODate);
        if (ok_ && !t.isValid()) {
            Fail(key, "a time");
        }
        return t;
    }

  private:
    // Getters test `ok_` before the type, so a missing key is not reported a second time as having
    // the wrong type.
    QJsonValue Need(const QJsonObject& o, const char* key) {
        if (!ok_) {
            return {};
        }
        if (!o.contains(QLatin1String(key))) {
            *error_ = QStringLiteral("missing key \"%1\"").arg(QLatin1String(key));
            ok_ = false;
            return {};
        }
        return o.value(QLatin1String(key));
    }
    void Fail(const char* key, const char* what) {
        *error_ =
            QStringLiteral("key \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(what));
        ok_ = false;
    }

    QString* error_;
    bool ok_ = true;
};

}  // namespace

QString RunFolderName(const QDateTime& started, int profileNumber) {
    // The number is padded to two digits: profile 3 ends in "_profile03".
    return started.toString(QLatin1String(kTimeFormat)) +
           QString::asprintf("_profile%02d", profileNumber);
}

QByteArray RunSamplesHeader() {
    // ReadRunSamples compares the first line with this text byte for byte, so renaming a column
    // makes existing files unreadable.
    return QByteArrayLiteral("time,planned,actual,air,deviation\r\n");
}

QByteArray RunSampleRow(const RunSample& sample, double planned) {
    // Positive when the measured temperature is above the plan: 148 against 150.0 is written as
    // -2.0.
    const double deviation = sample.temp - planned;
    return RunTimeText(sample) +
           QString::asprintf(",%.1f,%d,%d,%.1f\r\n", planned, sample.temp, sample.air, deviation)
               .toLatin1();
}

QJsonObject RunSummaryJson(const RunRecord& r, const RunVerdict& v) {
    QJsonObject station{{"model", r.station.model},
                        {"address", r.station.address},
                        {"interface", r.station.interfaceName},
                        {"serial", r.station.serial},
                        {"version", r.station.version},
                        {"unit", UnitLetter(r.station.unit)}};
    QJsonArray points;
    int total = 0;
    for (const ProfilePoint& p : r.points) {
        points.append(
            QJsonObject{{"seconds", p.time}, {"temperature", p.temperature}, {"air", p.air}});
        // The points hold durations, not clock times, so their sum is the profile's length.
        total += p.time;
    }
    QJsonObject profile{{"number", r.profileNumber}, {"points", points}, {"totalTime", total}};
    QJsonObject run{{"started", Time(r.started)},
                    {"ended", Time(r.ended)},
                    {"end", RunEndKey(r.end)},
                    {"endText", RunEndWords(r)},
                    {"endCause", r.endCause},
                    {"samples", static_cast<int>(r.samples.size())},
                    {"lastTime", r.samples.empty() ? 0.0 : Tenth(r.samples.back().Seconds())}};
    QJsonObject judging{{"tolerance", r.judging.tolerance},
                        {"threshold", OptionalInt(r.judging.threshold)}};
    // Taken from the caller as it stands. ReadRunSummary does not load it, so a record read back
    // has to be judged again.
    QJsonObject verdict{{"pass", v.pass},
                        {"reason", v.reason},
                        {"maxDeviation", OptionalDouble(v.maxDeviation)},
                        {"maxDeviationAt", Tenth(v.maxDeviationAt)},
                        {"outsideSeconds", Tenth(v.outsideSeconds)},
                        {"firstOutsideAt", OptionalDouble(v.firstOutsideAt)},
                        {"peak", OptionalInt(v.peak)},
                        {"peakAt", Tenth(v.peakAt)},
                        {"aboveThresholdSeconds", OptionalDouble(v.aboveThresholdSeconds)}};
    return QJsonObject{{"format", QLatin1String(kFormat)},
                       {"id", r.id},
                       {"station", station},
                       {"profile", profile},
                       {"run", run},
                       {"judging", judging},
                       {"note", r.note},
                       {"faults", QJsonArray::fromStringList(r.faults)},
                       {"verdict", verdict},
                       {"samplesFile", QLatin1String(kRunSamplesFile)}};
}

bool ReadRunSummary(const QByteArray& json, RunRecord* record, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("not a JSON object: %1").arg(parse.errorString());
        return false;
    }
    Reader in(error);
    const QJsonObject root = doc.object();
    if (in.String(root, "format") != QLatin1String(kFormat)) {
        // When the key is missing or not a text, the Reader has already written the more exact
        // message.
        if (in.ok()) {
            *error = QStringLiteral("unknown format");
        }
        return false;
    }
    RunRecord r;
    const QJsonObject station = in.Object(root, "station");
    r.station.model = in.String(station, "model");
    r.station.address = in.Int(station, "address");
    r.station.interfaceName = in.String(station, "interface");
    r.station.serial = in.String(station, "serial");
    r.station.version = in.String(station, "version");
    const QString unit = in.String(station, "unit");
    // Anything but "F" passes as C for the moment; the check after the reads refuses other letters
    // before the record is handed over.
    r.station.unit = unit == QLatin1String("F") ? 1 : 0;
    const QJsonObject profile = in.Object(root, "profile");
    r.profileNumber = in.Int(profile, "number");
    for (const QJsonValue& pv : in.Array(profile, "points")) {
        // A list item that is not an object turns into an empty one and then fails on its missing
        // "seconds".
        const QJsonObject p = pv.toObject();
        r.points.push_back({in.Int(p, "seconds"), in.Int(p, "temperature"), in.Int(p, "air")});
    }
    const QJsonObject run = in.Object(root, "run");
    r.started = in.OptTime(run, "started");
    r.ended = in.OptTime(run, "ended");
    // Kept as text until the Reader is known to be fine, so a missing key is not reported as an
    // unknown end.
    const QString endKey = in.String(run, "end");
    const QJsonObject judging = in.Object(root, "judging");
    r.judging.tolerance = in.Int(judging, "tolerance");
    r.judging.threshold = in.OptInt(judging, "threshold");
    r.note = in.String(root, "note");
    // Records from before these keys read as whole, without an id and ended by no one in
    // particular.
    if (root.contains(QLatin1String("id"))) {
        r.id = in.String(root, "id");
    }
    if (run.contains(QLatin1String("endCause"))) {
        r.endCause = in.String(run, "endCause");
    }
    if (root.contains(QLatin1String("faults"))) {
        for (const QJsonValue& f : in.Array(root, "faults")) {
            if (!f.isString()) {
                *error = QStringLiteral("key \"faults\" holds a value that is not a text");
                return false;
            }
            r.faults.append(f.toString());
        }
    }
    // Covers all reads through `in` since the format check; the values are used for nothing but
    // filling `r` before this point.
    if (!in.ok()) {
        return false;
    }
    if (unit != QLatin1String("C") && unit != QLatin1String("F")) {
        *error = QStringLiteral("key \"unit\" is neither C nor F");
        return false;
    }
    const std::optional<RunEnd> end = RunEndFromKey(endKey);
    if (!end) {
        *error = QStringLiteral("key \"end\" holds the unknown \"%1\"").arg(endKey);
        return false;
    }
    r.end = *end;
    *record = std::move(r);
    return true;
}

bool ReadRunSamples(const QByteArray& csv, std::vector<RunSample>* samples, QString* error) {
    // Splitting at LF leaves the CR on each line, and a file that ends in CR LF yields one empty
    // last piece.
    const QList<QByteArray> lines = csv.split('\n');
    if (lines.isEmpty() || lines.front() + '\n' != RunSamplesHeader()) {
        *error = QStringLiteral("line 1 is not the samples header");
        return false;
    }
    std::vector<RunSample> out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Only the last piece may be empty; a blank line further up is refused by the checks
        // below.
        if (line.isEmpty() && i == lines.size() - 1) {
            break;  // after the last line end
        }
        // A line without its CR LF was cut: it may look like a sample and is not one.
        if (!line.endsWith('\r')) {
            *error = QStringLiteral("line %1 does not end with CR LF").arg(i + 1);
            return false;
        }
        line.chop(1);
        const QList<QByteArray> f = line.split(',');
        // Exactly five columns. The planned temperature and the deviation have to be numbers but
        // are not kept in the sample.
        bool ok = f.size() == 5;
        RunSample s;
        if (ok) {
            bool good[5] = {};
            good[0] = ReadRunTime(f[0], &s);
            f[1].toDouble(&good[1]);
            s.temp = f[2].toInt(&good[2]);
            s.air = f[3].toInt(&good[3]);
            f[4].toDouble(&good[4]);
            ok = good[0] && good[1] && good[2] && good[3] && good[4];
        }
        // One bad line refuses the whole file, so a damaged file cannot pass as a shorter run.
        // Line numbers in the messages count from 1 with the header included.
        if (!ok) {
            *error = QStringLiteral("line %1 is not a sample").arg(i + 1);
            return false;
        }
        out.push_back(s);
    }
    *samples = std::move(out);
    return true;
}
