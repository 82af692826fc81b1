#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// What zr_cli was asked to do with station settings.
struct CliSettingsOptions {
    enum class Action { None, Save, Compare, Apply };
    Action action = Action::None;
    QString file;
    int model = 0;   // 3310, 3420, 3480 or 7640; 0 not given
    int first = -1;  // --range A-B; -1: the station at --address only
    int last = -1;
    bool dryRun = false;  // --dry-run: list what --apply would send, send only the reads
};

struct CliOptions;
class IHidBackend;

// Exit status of a settings run, besides kExitOk (saved, or every station matches),
// kExitLinkFailed (a station did not answer or an exchange failed) and kExitBadArguments.
inline constexpr int kExitDifferences = 4;
inline constexpr int kExitFileRefused = 5;
// An apply stopped by SIGINT, SIGTERM or SIGHUP, after the command under way.
inline constexpr int kExitInterrupted = 130;

// Takes the settings option at arguments[*index] (and its value), moving *index past it.
// Returns false when arguments[*index] is no settings option; sets *error when it is one but
// unusable.
bool TakeSettingsOption(const QStringList& arguments, qsizetype* index, CliSettingsOptions* options,
                        QString* error);
// The checks across options, once all are read; false with a message.
bool CheckSettingsOptions(const CliSettingsOptions& options, QString* error);

QString CliSettingsUsageText();

// Opens the link the options name (--serial, --udp or --usb) and runs the save, compare or
// apply; returns the exit status. `hid`, when given, stands for the system's USB HID devices.
int RunCliSettings(const CliOptions& options, QTextStream& out, QTextStream& err,
                   IHidBackend* hid = nullptr);
