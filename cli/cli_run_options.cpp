/*
 * Reads the options of a profile run and checks that they fit together. TakeRunOption consumes one
 * option with its value, moves the caller's index along and stores the result in CliRunOptions.
 * CheckRunOptions then judges the combination, so it needs the values left after the last
 * argument, the model number included.
 */
#include "cli_run_options.h"

#include "cli_number.h"

bool TakeRunOption(const QStringList& arguments, qsizetype* i, CliRunOptions* run, QString* error) {
    const QString& arg = arguments[*i];
    if (arg != "--run-profile" && arg != "--tolerance" && arg != "--threshold" && arg != "--note" &&
        arg != "--record-folder") {
        // False means the argument is not a run option; the index and *error are untouched, so the
        // caller can try it elsewhere.
        return false;
    }
    if (*i + 1 >= arguments.size()) {
        *error = arg + " needs a value";
        // True although the value is missing: the option was recognised, so the caller has to look
        // at *error as well as the result.
        return true;
    }
    // Leaves *i on the value, not past it: with the option at index 3 it ends at 4, and a loop's
    // own increment goes on to 5. The value is taken as it stands, even when it begins with "--".
    const QString value = arguments[++*i];
    int number = 0;
    if (arg == "--run-profile") {
        if (!ParseInt(value, 1, 25, &run->profile)) {
            *error = "--run-profile must be 1..25: " + value;
        }
    } else if (arg == "--tolerance") {
        if (!ParseInt(value, 1, 500, &run->tolerance)) {
            *error = "--tolerance must be 1..500 degrees: " + value;
        }
    } else if (arg == "--threshold") {
        if (!ParseInt(value, 1, 1000, &number)) {
            *error = "--threshold must be 1..1000 degrees: " + value;
        } else {
            // Set only after a successful parse, so the optional stays empty for a bad value.
            run->threshold = number;
        }
    } else if (arg == "--note") {
        run->note = value;
    } else if (value.isEmpty()) {
        *error = "--record-folder needs a folder";
    } else {
        run->recordFolder = value;
    }
    return true;
}

bool CheckRunOptions(const CliRunOptions& run, int model, QString* error) {
    if (run.profile == 0) {
        // A default-constructed copy supplies the tolerance to compare with, so the default is
        // written only in the struct.
        const CliRunOptions none;
        if (run.tolerance != none.tolerance || run.threshold || !run.note.isEmpty() ||
            !run.recordFolder.isEmpty()) {
            *error = "--tolerance, --threshold, --note and --record-folder go with --run-profile";
            return false;
        }
        return true;
    }
    // A model left at 0, none given, is refused here too.
    if (model != 7640) {
        *error = "--run-profile needs --model 7640";
        return false;
    }
    return true;
}

QString CliRunUsageText() {
    return QStringLiteral(
        "\n"
        "Profile run (model 7640 over --serial):\n"
        "  zr_cli --serial PATH --model 7640 --run-profile N [--tolerance T] [--threshold T]\n"
        "         [--note TEXT] [--record-folder DIR]\n"
        "  Runs stored profile N (1..25) as the profile pages do: profile mode on (C33, C33,\n"
        "  C441), chooses it, switches the hot air on, asks for the run status every second\n"
        "  until the run ends. Every other ending (no progress, a missed or refused reply, a\n"
        "  record it cannot write, SIGINT, SIGTERM, SIGHUP) sends the Stop sequence (C33, C33)\n"
        "  and says what the station was left in. The run record (samples, summary, PDF\n"
        "  report) goes to DIR/runs (default: the program's folder; where it cannot be\n"
        "  written, $XDG_DATA_HOME/zr_tool/runs). --tolerance is +-T degrees (default 10),\n"
        "  --threshold reports the time above T degrees.\n"
        "  Exit status 0 when the whole record says pass, 6 when it says fail (also when it\n"
        "  is incomplete), 3 when the station refused the run or is not a 7640 (its CS1\n"
        "  version text; nothing else is sent then), 1 when the link failed before the hot\n"
        "  air was switched on.\n");
}
