#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "command_set.h"  // ProfilePoint: one point of a stored profile

// What one heating run of a 7640 profile leaves as evidence.

struct RunStation {
    QString model;  // "7640"
    int address = 0;
    QString interfaceName;  // "RS232", "ethernet", "USB", ...
    QString serial;         // as the "S2" reply reads it; empty when not known
    QString version;        // as the "S1" reply reads it
    int unit = 0;           // 0 Celsius, 1 Fahrenheit
};

// One trace sample the runner accepted.
struct RunSample {
    int time = 0;  // whole seconds into the run, as the page's trace keeps them
    int temp = 0;
    int air = 0;
    int tenths = -1;  // the run time in tenths as the station reports it; -1 when not known

    // Seconds into the run, with the tenths where the record has them.
    double Seconds() const { return tenths >= 0 ? tenths / 10.0 : time; }
};

// Who or what ended a run. StoppedByProgram: zr_cli ended it itself (no progress, a missed
// reply, a record it could not write, a stop signal); StoppedByPageSwitch: the console sent
// "C33" mid-run for a page switch.
enum class RunEnd {
    NotFinished,
    Completed,
    StoppedByUser,
    StoppedByStation,
    ConnectionLost,
    StoppedByProgram,
    StoppedByPageSwitch
};

// "completed", "stopped by the user", ... as the record and the report word it.
QString RunEndText(RunEnd end);
// The key kept in the summary file; RunEndFromKey reads it back (nullopt when unknown).
QString RunEndKey(RunEnd end);
std::optional<RunEnd> RunEndFromKey(const QString& key);

// The limits a run is judged by.
struct RunJudging {
    static constexpr int kDefaultTolerance = 10;
    int tolerance = kDefaultTolerance;  // +- degrees of the station's unit
    std::optional<int> threshold;       // time above this temperature is reported
};

struct RunRecord {
    QString id;  // the record's own id, given when it starts; empty in records without one
    RunStation station;
    int profileNumber = 0;
    std::vector<ProfilePoint> points;
    QDateTime started;
    QDateTime ended;  // invalid while the run goes on
    RunEnd end = RunEnd::NotFinished;
    std::vector<RunSample> samples;
    RunJudging judging;
    QString note;
    QString endCause;    // why the program ended it ("no progress"); empty otherwise
    QStringList faults;  // what of the record could not be written or checked; empty: whole
};

// The end in words with its cause: "stopped by zr_cli: no progress".
QString RunEndWords(const RunRecord& record);

// "C" or "F".
QString UnitLetter(int unit);
