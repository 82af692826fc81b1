#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// --run-profile N [--tolerance T] [--threshold T] [--note TEXT] [--record-folder DIR]
struct CliRunOptions {
    int profile = 0;  // 1..25; 0: no run asked for
    int tolerance = 10;
    std::optional<int> threshold;
    QString note;
    QString recordFolder;  // empty: the program's folder (else $XDG_DATA_HOME/zr_tool)
};

// Takes arguments[*i] (and its value) when it is one of the run options; the error is set when
// it was one but its value is unusable.
bool TakeRunOption(const QStringList& arguments, qsizetype* i, CliRunOptions* run, QString* error);

// Refuses the options that go only with --run-profile given without it, and a run without
// --model 7640.
bool CheckRunOptions(const CliRunOptions& run, int model, QString* error);

inline constexpr int kExitRunFailed = 6;  // the profile run's record says fail

QString CliRunUsageText();
