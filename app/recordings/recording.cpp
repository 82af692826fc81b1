/*
 * Reads a recording's CSV text back into a Recording: a millisecond time axis plus one value
 * series per channel. LoadRecording resolves the path, checks the target and its size, reads the
 * bytes and hands them to ParseRunSamples or ParseConsoleRecording. Both parsers cut the text with
 * Lines, refuse a bad line by returning nullopt with a reason that names it, and turn an
 * unfinished last line into a note. LoadRecording then puts the file path in front of that reason,
 * or adds the title and, for a run, the unit from the summary.
 */
#include "recording.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

#include "run_files.h"
#include "run_record.h"

namespace {

constexpr qint64 kMsPerDay = 24LL * 3600 * 1000;
// A 1 Hz recording of a week is about 12 MB; anything far beyond that is not one of ours.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// Callers pass the zero-based list index; messages count lines from one, as a text editor does.
QString Line(qsizetype index) {
    return QStringLiteral("line %1").arg(index + 1);
}

// Splits into lines; a last line without its line end is returned apart.
QList<QByteArray> Lines(const QByteArray& csv, QByteArray* cutLast) {
    // The split yields at least one element even for empty input, so takeLast always has something
    // to take. "a\nb" gives the line "a" and the cut part "b"; "a\n" gives "a" and an empty last
    // part.
    QList<QByteArray> lines = csv.split('\n');
    QByteArray last = lines.takeLast();  // empty after a final line end
    // cutLast is written only when there is an unfinished line, so callers must pass in an empty
    // array and test it afterwards.
    if (!last.isEmpty()) {
        *cutLast = last;
    }
    for (QByteArray& l : lines) {
        if (l.endsWith('\r')) {
            l.chop(1);
        }
    }
    return lines;
}

// Seconds since midnight, or nullopt when the shape or a range is wrong: "08-07-09" gives 8 * 3600
// + 7 * 60 + 9 = 29229, while "24-00-00" has the right shape but fails the hour check.
std::optional<int> ClockSeconds(const QByteArray& text) {
    static const QRegularExpression clock(QStringLiteral("^([0-9]{2})-([0-9]{2})-([0-9]{2})$"));
    const auto m = clock.match(QString::fromLatin1(text));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (h > 23 || min > 59 || s > 59) {
        return std::nullopt;
    }
    return h * 3600 + min * 60 + s;
}

std::optional<double> Number(const QByteArray& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || text.trimmed().isEmpty() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

bool Fail(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return false;
}

}  // namespace

// The stamp may stand anywhere in the name. The pattern checks digits only, so a month of 13 gets
// past it and then yields an invalid QDateTime from fromString; callers test isValid() for both
// cases.
QDateTime StartFromRecordingName(const QString& fileName) {
    static const QRegularExpression stamp(
        QStringLiteral("([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2})"));
    const auto m = stamp.match(fileName);
    if (!m.hasMatch()) {
        return {};
    }
    return QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

std::optional<Recording> ParseConsoleRecording(const QByteArray& csv, const QDateTime& started,
                                               QString* error) {
    QByteArray cut;
    const QList<QByteArray> lines = Lines(csv, &cut);
    Recording rec;
    rec.channels = {{QStringLiteral("channel1"), {}},
                    {QStringLiteral("channel2"), {}},
                    {QStringLiteral("channel3"), {}}};
    // Without a stamp in the name the axis still shows the clock times, on the epoch's day.
    const QDateTime start = started.isValid() ? started : QDateTime::fromMSecsSinceEpoch(0);
    // day is the local midnight that row clock times are added to. previous starts at the stamp's
    // own time, so a midnight between the stamp and the first row is noticed too: with a start of
    // 23-59-58, a first row of 00-00-01 is 1 < 86398 and lands on the next day.
    qint64 day = start.date().startOfDay().toMSecsSinceEpoch();
    int previous = start.isValid() ? start.time().msecsSinceStartOfDay() / 1000 : 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.startsWith("time,")) {
            if (i != 0) {
                Fail(error, Line(i) + QStringLiteral(": a header after the first line"));
                return std::nullopt;
            }
            // A header without either ending is accepted and leaves the unit empty. The test can
            // look at the very end because Lines has already removed a carriage return.
            if (line.endsWith("unit=C")) {
                rec.unit = QStringLiteral("C");
            } else if (line.endsWith("unit=F")) {
                rec.unit = QStringLiteral("F");
            }
            continue;
        }
        const QList<QByteArray> fields = line.split(',');
        // The field count is checked before any field is touched; the accesses to fields[0] and
        // fields[c + 1] depend on it.
        const auto clock = fields.size() == 4 ? ClockSeconds(fields[0]) : std::nullopt;
        if (!clock) {
            Fail(error, Line(i) + QStringLiteral(" is not \"HH-mm-ss,ch1,ch2,ch3\": ") +
                            QString::fromLatin1(line.left(40)));
            return std::nullopt;
        }
        // Strictly less, so two rows within the same second stay on the same day.
        if (*clock < previous) {
            day += kMsPerDay;  // past midnight
        }
        previous = *clock;
        for (int c = 0; c < 3; ++c) {
            const auto v = Number(fields[c + 1]);
            if (!v) {
                Fail(error, Line(i) + QStringLiteral(": channel%1 is not a number").arg(c + 1));
                return std::nullopt;
            }
            rec.channels[c].values.push_back(*v);
        }
        rec.timesMs.push_back(day + *clock * 1000LL);
    }
    // A cut row may still parse, with "72" shortened to "7", so it is dropped without being tried.
    // It follows the complete lines, hence its index is lines.size().
    if (!cut.isEmpty()) {
        rec.notes << Line(lines.size()) + QStringLiteral(" was cut short and is not shown");
    }
    return rec;
}

// ReadRunSamples acts as the first check of the whole text, and its reason is passed on when it
// refuses. The series themselves come from a second pass over the same bytes.
std::optional<Recording> ParseRunSamples(const QByteArray& csv, const QDateTime& started,
                                         QString* error) {
    std::vector<RunSample> samples;
    QString why;
    if (!ReadRunSamples(csv, &samples, &why)) {
        Fail(error, why);
        return std::nullopt;
    }
    // The planned curve and deviation are recomputed from the file's own columns.
    QByteArray cut;
    const QList<QByteArray> lines = Lines(csv, &cut);
    Recording rec;
    rec.channels = {{QStringLiteral("planned"), {}},
                    {QStringLiteral("actual"), {}},
                    {QStringLiteral("air"), {}}};
    // Without a valid start the base is zero, so a row at 1.5 seconds gets time 1500 and the axis
    // counts from the epoch.
    const qint64 base = started.isValid() ? started.toMSecsSinceEpoch() : 0;
    // Starts at 1 because the first line is the header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        if (fields.size() < 4) {
            continue;  // ReadRunSamples accepted it: a tolerated line
        }
        const auto t = Number(fields[0]);
        const auto planned = Number(fields[1]);
        const auto actual = Number(fields[2]);
        const auto air = Number(fields[3]);
        if (!t || !planned || !actual || !air) {
            Fail(error, Line(i) + QStringLiteral(" does not parse"));
            return std::nullopt;
        }
        // The limit also keeps the conversion below defined: 1e9 seconds is 1e12 milliseconds,
        // well within qint64, whereas converting a double that does not fit is undefined.
        if (std::abs(*t) > 1e9) {  // over 30 years into a run
            Fail(error, Line(i) + QStringLiteral(": time out of range"));
            return std::nullopt;
        }
        // The view and the plot search timesMs by bisection, so it must ascend. Equal times pass;
        // 1.5 after 2.0 is refused.
        if (!rec.timesMs.empty() && base + static_cast<qint64>(*t * 1000) < rec.timesMs.back()) {
            Fail(error, Line(i) + QStringLiteral(": time goes backwards"));
            return std::nullopt;
        }
        rec.timesMs.push_back(base + static_cast<qint64>(*t * 1000));
        rec.channels[0].values.push_back(*planned);
        rec.channels[1].values.push_back(*actual);
        rec.channels[2].values.push_back(*air);
    }
    if (!cut.isEmpty()) {
        rec.notes << Line(lines.size()) + QStringLiteral(" was cut short and is not shown");
    }
    return rec;
}

// A folder is taken as a run and its samples file is opened; a file bearing the samples name is
// parsed as a run wherever it lies; any other file goes to the console parser. On failure the
// result is nullopt and error, if given, holds a message starting with the file's path.
std::optional<Recording> LoadRecording(const QString& path, QString* error) {
    QFileInfo info(path);
    const bool isRunFolder = info.isDir();
    const bool isRunSamples = info.fileName() == QLatin1String(kRunSamplesFile);
    const QString folder = isRunFolder ? info.absoluteFilePath() : info.absolutePath();
    const QString file = isRunFolder ? folder + QLatin1Char('/') + QLatin1String(kRunSamplesFile)
                                     : info.absoluteFilePath();
    const QFileInfo target(file);
    if (!target.exists()) {
        Fail(error, file + QStringLiteral(" does not exist"));
        return std::nullopt;
    }
    if (!target.isFile()) {
        Fail(error, file + QStringLiteral(" is not a regular file"));
        return std::nullopt;
    }
    if (target.size() > kMaxFileBytes) {
        Fail(error, file + QStringLiteral(" is too large for a recording"));
        return std::nullopt;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Fail(error, file + QStringLiteral(" could not be read: ") + in.errorString());
        return std::nullopt;
    }
    // The read is bounded as well, since the file can grow after its size was checked.
    const QByteArray content = in.read(kMaxFileBytes + 1);
    std::optional<Recording> rec;
    QString why;
    if (isRunFolder || isRunSamples) {
        QDateTime started;
        QFile summary(folder + QLatin1Char('/') + QLatin1String(kRunSummaryFile));
        RunRecord record;
        QString summaryError;
        // A missing or unreadable summary does not stop the load: started stays invalid and the
        // samples are shown with a note instead.
        if (summary.open(QIODevice::ReadOnly) &&
            ReadRunSummary(summary.readAll(), &record, &summaryError)) {
            started = record.started;
        }
        // The start time decides for the unit too. A summary that was read but holds no valid
        // start counts as unreadable, and the unit stays empty.
        const bool summaryRead = started.isValid();
        rec = ParseRunSamples(content, started, &why);
        if (rec) {
            rec->title = QFileInfo(folder).fileName();
            if (summaryRead) {
                rec->unit = UnitLetter(record.station.unit);
            } else {
                rec->notes << QStringLiteral("no readable summary: times count from the start");
            }
        }
    } else {
        rec = ParseConsoleRecording(content, StartFromRecordingName(info.fileName()), &why);
        if (rec) {
            rec->title = info.fileName();
        }
    }
    if (!rec) {
        Fail(error, file + QStringLiteral(": ") + why);
    }
    return rec;
}
