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
    int time = 0;  // seconds into the run, as the station reports it
    int temp = 0;
    int air = 0;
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
