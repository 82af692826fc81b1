#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A recording read back for the viewer: samples on a real time axis, one series per channel.
struct RecordingChannel {
    QString name;
    std::vector<double> values;  // one per sample
};

struct Recording {
    QString title;                // the file or run folder name
    QString unit;                 // "C", "F", or empty when the file does not say
    std::vector<qint64> timesMs;  // local clock time, milliseconds since the epoch, ascending
    std::vector<RecordingChannel> channels;
    QStringList notes;  // what was tolerated while reading (a cut last line)

    bool empty() const { return timesMs.empty(); }
};

// The console's CSV recording: "time,channel1,channel2,channel3,unit=C" then "HH-mm-ss,v,v,v".
// Rows carry only the clock time, so the date comes from `started` (the file name's stamp) and a
// clock going backwards is taken as the next day. A header is optional (a file the recorder could
// not open at first gets rows only). A last line cut short is dropped with a note; any other line
// that does not parse refuses the file, naming the line.
std::optional<Recording> ParseConsoleRecording(const QByteArray& csv, const QDateTime& started,
                                               QString* error);

// A run record's samples ("time,planned,actual,air,deviation", seconds into the run).
std::optional<Recording> ParseRunSamples(const QByteArray& csv, const QDateTime& started,
                                         QString* error);

// The start stamp in a console recording's file name ("2026-03-05_08-07-09.csv"); invalid when
// the name carries none.
QDateTime StartFromRecordingName(const QString& fileName);

// Opens a console recording, a run folder, or a run folder's samples.csv. Files larger than a
// day-long 1 Hz recording many times over are refused before reading.
std::optional<Recording> LoadRecording(const QString& path, QString* error);
