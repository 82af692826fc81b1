/*
 * Parses the station settings options of the command line and carries out a save, a compare or an
 * apply against a settings file. TakeSettingsOption collects the options argument by argument,
 * CheckSettingsOptions then judges them together, and RunCliSettings relies on both having passed.
 * A run reads the file first, opens the link next, and then lets a SettingsRun work through
 * callbacks while an event loop turns on this thread. Results go to out, progress and errors to
 * err, and the station reports decide the exit status.
 */
#include "cli_settings.h"

#include <QEventLoop>
#include <QRegularExpression>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "cli_options.h"
#include "cli_session.h"
#include "cli_settings_link.h"
#include "clock.h"
#include "model_table.h"
#include "settings_backup.h"
#include "settings_file.h"
#include "settings_file_read.h"
#include "settings_run.h"
#include "settings_save.h"
#include "stop_signals.h"
#include "worker_settings_link.h"

namespace {

using Action = CliSettingsOptions::Action;

std::optional<StationModel> ModelOf(int number) {
    return ModelOfNumber(number);
}

// Pads to three digits, so 7 prints as "007".
QString Address(int address) {
    return QString::asprintf("%03d", address);
}

// Equal rows start with two spaces in place of "* ", which keeps the names in one column.
void PrintRows(const std::vector<CompareRow>& rows, QTextStream& out) {
    for (const CompareRow& r : rows) {
        out << (r.differs ? "* " : "  ") << r.name << ": file " << r.fileText << ", station "
            << r.stationText << Qt::endl;
    }
}

// Gives "address 007: RESULT (DETAIL; backup: PATH)". The bracket holds whichever parts exist and
// is dropped when there are none.
void PrintReport(const StationReport& r, QTextStream& out) {
    out << "address " << Address(r.address) << ": " << ResultText(r);
    QStringList details;
    if (!r.detail.isEmpty()) {
        details << r.detail;
    }
    if (!r.backupPath.isEmpty()) {
        details << QStringLiteral("backup: ") + r.backupPath;
    }
    if (!details.isEmpty()) {
        out << " (" << details.join(QStringLiteral("; ")) << ")";
    }
    out << Qt::endl;
    // A dry run: what an apply would send, one command a line.
    for (const QString& command : r.planned) {
        out << "  " << command << Qt::endl;
    }
}

// A failed station outranks a difference wherever it stands in the list: Different followed by
// NoAnswer gives 1, Different alone gives 4. Outcomes not named in the switch count as success,
// and so does an empty list.
int ExitStatus(const std::vector<StationReport>& reports) {
    bool differences = false;
    for (const StationReport& r : reports) {
        switch (r.outcome) {
            case StationOutcome::NoAnswer:
            case StationOutcome::Failed:
            case StationOutcome::Interrupted:
            case StationOutcome::Stopped:
                return kExitLinkFailed;
            case StationOutcome::Different:
                differences = true;
                break;
            default:
                break;
        }
    }
    return differences ? kExitDifferences : kExitOk;
}

}  // namespace

// True means the argument was consumed, even when it was unusable, so the caller has to look at
// *error after a true return as well. *index is left on the last argument used: with --range at 4
// and its value at 5 it ends at 5, and the step to the next argument is the caller's.
bool TakeSettingsOption(const QStringList& arguments, qsizetype* index, CliSettingsOptions* options,
                        QString* error) {
    const QString& arg = arguments[*index];
    // --model is read with the other options: it also serves --trace.
    static const QStringList kOptions{"--save", "--compare", "--apply", "--range"};
    if (arg == "--dry-run") {
        options->dryRun = true;
        return true;
    }
    if (!kOptions.contains(arg)) {
        return false;
    }
    if (*index + 1 >= arguments.size()) {
        *error = arg + " needs a value";
        return true;
    }
    const QString value = arguments[++*index];
    if (arg == "--range") {
        // At most three digits a side, so toInt cannot overflow. "5-5" is accepted; "7-3" and
        // "300-301" match the pattern but are refused by the checks below.
        static const QRegularExpression kRange(QStringLiteral("^(\\d{1,3})-(\\d{1,3})$"));
        const QRegularExpressionMatch m = kRange.match(value);
        const int first = m.hasMatch() ? m.captured(1).toInt() : -1;
        const int last = m.hasMatch() ? m.captured(2).toInt() : -1;
        if (!m.hasMatch() || first > 255 || last > 255 || first > last) {
            *error = "--range must be A-B with 0 <= A <= B <= 255: " + value;
        }
        options->first = first;
        options->last = last;
        return true;
    }
    // Giving the same action twice is refused too, since a second FILE would replace the first.
    if (options->action != Action::None) {
        *error = "give only one of --save, --compare and --apply";
        return true;
    }
    // Apply is what remains after the kOptions test and the --range branch above. A new entry in
    // kOptions needs its own branch before this point, or it would be taken as an apply.
    options->action = arg == "--save"      ? Action::Save
                      : arg == "--compare" ? Action::Compare
                                           : Action::Apply;
    options->file = value;
    return true;
}

bool CheckSettingsOptions(const CliSettingsOptions& options, QString* error) {
    // Without an action these options would have no effect, so they are refused. first >= 0 is the
    // sign that a range was given, because 0 is itself a valid address.
    if (options.action == Action::None) {
        if (options.first >= 0) {
            *error = "--range goes with --save, --compare or --apply";
            return false;
        }
        if (options.dryRun) {
            *error = "--dry-run goes with --apply";
            return false;
        }
        return true;
    }
    if (options.dryRun && options.action != Action::Apply) {
        *error = "--dry-run goes with --apply only";
        return false;
    }
    // Catches only a model that was not given; whether the number is a known one is not tested
    // here.
    if (options.model == 0) {
        *error = "--model is required with --save, --compare and --apply";
        return false;
    }
    if (options.first >= 0 && options.action != Action::Apply) {
        *error = "--range goes with --apply only";
        return false;
    }
    return true;
}

// Option names, model numbers and exit codes are written out by hand here, so a change to the
// parser or to the kExit constants has to be repeated in this text.
QString CliSettingsUsageText() {
    return QStringLiteral(
        "\n"
        "Usage: zr_cli --serial PATH | --udp HOST:PORT | --usb [--address N] --model M\n"
        "              --save|--compare|--apply FILE [--range A-B] [--dry-run]\n"
        "\n"
        "Station settings (instead of COMMANDs):\n"
        "  --model M       the station model: 3310, 3420, 3480 or 7640 (required)\n"
        "  --save FILE     read every setting of the station at --address into FILE (JSON)\n"
        "  --compare FILE  read the station again and list FILE against it; '*' marks a "
        "difference\n"
        "  --apply FILE    write FILE to the station at --address, or to each station of\n"
        "  --range A-B     addresses A to B, then read each one back and compare\n"
        "  --dry-run       with --apply: read each station and list the commands an apply\n"
        "                  would send; nothing but reads is sent\n"
        "Before an apply writes to a station, its settings are kept beside FILE, as\n"
        "FILE's name with .backup-ADDRESS-DATE-TIME.json; applying that file undoes the apply.\n"
        "A read that fails (busy, NAK, CRC error, time-out) is sent once more; a write never.\n"
        "A 7640 apply that fails or is interrupted still ends with \"C33\", \"C440\" (hot air\n"
        "off, out of profile mode); the report says what the station was left in.\n"
        "A file of another model, a damaged file or a value out of range is refused before\n"
        "anything is sent. Each station is reported written (and verified), with differences,\n"
        "failed after N of M commands (with those it accepted) or skipped (no answer, nothing\n"
        "written); a summary line counts them. Ctrl-C (SIGINT), SIGTERM or SIGHUP (a closed\n"
        "terminal) stops an apply after the command under way and prints the report so far.\n"
        "\n"
        "Exit status of --save, --compare and --apply:\n"
        "  0    saved, every station written and verified, every station matches the file,\n"
        "       or a dry run read and checked every station\n"
        "  1    a station did not answer, failed or was not reached, or the port could not be\n"
        "       opened\n"
        "  2    bad arguments\n"
        "  4    differences found\n"
        "  5    the file was refused (unreadable, damaged, another model, a value out of range;\n"
        "       nothing was sent then) or could not be written (the old file is left as it was)\n"
        "  130  the apply was interrupted by SIGINT, SIGTERM or SIGHUP\n");
}

int RunCliSettings(const CliOptions& cli, QTextStream& out, QTextStream& err, IHidBackend* hid) {
    const CliSettingsOptions& options = cli.settings;
    // The optional is dereferenced without a test: options.model must be a number that
    // ModelOfNumber knows.
    const StationModel model = *ModelOf(options.model);
    std::optional<StationSettings> file;
    // The file is read and parsed before the link opens, so a refused file means nothing was sent.
    // A save leaves the optional empty, and StartRead below receives it that way.
    if (options.action != Action::Save) {
        QString error;
        const std::optional<QByteArray> bytes = ReadSettingsFile(options.file, &error);
        if (!bytes) {
            err << error << Qt::endl;
            return kExitFileRefused;
        }
        file = SettingsFromJson(*bytes, &error);
        if (!file) {
            err << options.file << ": " << error << Qt::endl;
            return kExitFileRefused;
        }
    }

    const std::unique_ptr<CliSettingsLink> opened = CliSettingsLink::Open(cli, hid, err);
    if (!opened) {
        return kExitLinkFailed;
    }
    // Locals are destroyed in reverse order, so run goes before link, and link before the opened
    // transport and context it was built on. Keep the declarations in this order.
    SystemClock clock;
    WorkerSettingsLink link(opened->Transport(), &opened->Context(), opened->Kind());
    SettingsRun run(link, clock);
    QEventLoop loop;
    // Differs from station index 0, so the first station is announced too; after that err gets one
    // line per station, not one per progress call.
    int lastStation = -1;
    run.SetCallbacks({[&](const SettingsProgress& p) {
                          if (p.stationIndex != lastStation) {
                              lastStation = p.stationIndex;
                              err << p.Text() << Qt::endl;
                          }
                      },
                      [&](const StationReport& r) {
                          if (options.action == Action::Compare) {
                              PrintRows(r.rows, out);
                          }
                          PrintReport(r, out);
                      },
                      [&loop] { loop.quit(); },
                      [&options](const StationSettings& current, QString* text) {
                          // One string serves both outcomes: on success the path replaces its
                          // text, on failure it stays as KeepBackup left it. The returned bool
                          // tells the run which of the two it is.
                          const std::optional<QString> path =
                              KeepBackup(options.file, current, text);
                          if (path) {
                              *text = *path;
                          }
                          return path.has_value();
                      }});
    QString error;
    if (!link.Start()) {
        err << "create work thread fail!" << Qt::endl;
        return kExitLinkFailed;
    }
    bool started = false;
    // Declared outside the block so that the handler lives through the event loop, and created
    // before StartApply so that it is in place before the first command. It is destroyed before
    // run, which its handler uses.
    std::unique_ptr<StopSignals> stopSignals;
    if (options.action == Action::Apply) {
        // first alone decides whether there is a range. --range 3-7 gives 3 to 7; without it,
        // --address 5 gives 5 to 5.
        const int first = options.first >= 0 ? options.first : cli.address;
        const int last = options.first >= 0 ? options.last : cli.address;
        stopSignals = std::make_unique<StopSignals>(
            // SIGHUP too: a closed terminal must not leave a 7640 in profile mode.
            std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP}, [&run, &err](int) {
                err << "interrupted: stopping after the command under way" << Qt::endl;
                run.Interrupt();
            });
        started = run.StartApply(
            *file, model, first, last, &error,
            options.dryRun ? SettingsRun::ApplyMode::DryRun : SettingsRun::ApplyMode::Write);
    } else {
        started = run.StartRead(model, cli.address, file, &error);
    }
    // A run that would not start ends with the same status as a refused file.
    if (!started) {
        err << error << Qt::endl;
        return kExitFileRefused;
    }
    // A run may be over before the loop starts. quit() has no effect on a loop that is not yet
    // running, so exec() would then wait forever.
    if (run.IsRunning()) {
        loop.exec();
    }
    int status = ExitStatus(run.Reports());
    if (options.action == Action::Apply) {
        out << ApplySummaryText(run.Reports()) << Qt::endl;
        // A received signal replaces the status taken from the reports, even a 0.
        if (stopSignals && stopSignals->Received()) {
            status = kExitInterrupted;
        }
    }
    // The file is written only after a successful read, so a failed save leaves an existing file
    // untouched. front() relies on the finished read having left a report.
    if (options.action == Action::Save && status == kExitOk) {
        // The optional carries the failure text, so an empty one means the file was saved.
        if (const std::optional<QString> failure =
                SaveSettingsFile(options.file, run.Reports().front().settings)) {
            err << *failure << Qt::endl;
            status = kExitFileRefused;
        } else {
            out << "saved to " << options.file << Qt::endl;
        }
    }
    return status;
}
