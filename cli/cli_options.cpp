/*
 * Turns the argument list into a CliOptions or an error text, and holds the usage text.
 * ParseCliOptions walks the arguments once: it tries its own options, then offers the word to the
 * settings and run parsers, and takes what is left as a command unless it starts with two dashes.
 * The rules on which options go together are checked after the walk, so their order on the command
 * line does not matter. Everything is gathered in a local copy that is assigned to the caller only
 * on success, so a failed parse leaves the caller's options as they were.
 */
#include "cli_options.h"

#include <algorithm>

#include "cli_number.h"
#include "command_text.h"
#include "ipv4.h"
#include "model_table.h"
#include "station_model.h"

namespace {

// "HOST:PORT" with an IPv4 address (or localhost) and a port 1..65535.
bool ParseUdpTarget(const QString& text, CliOptions* options) {
    const std::optional<HostPort> parsed = ParseHostPort(text.toStdString());
    if (!parsed) {
        return false;
    }
    options->udpHost = text.left(text.lastIndexOf(QLatin1Char(':')));
    options->udpPort = parsed->port;
    return true;
}

// Going through the station model accepts only numbers that name a known model; for any other text
// the caller's model is left alone.
bool ParseModel(const QString& text, int* model) {
    const std::optional<StationModel> parsed = ModelOfNumber(text);
    if (!parsed) {
        return false;
    }
    *model = NumberOfModel(*parsed);
    return true;
}

}  // namespace

bool ParseCliOptions(const QStringList& arguments, CliOptions* options, QString* error) {
    CliOptions parsed;
    bool hasLocalPort = false;
    // arguments[0] is the program itself.
    // An option with a value counts once: a second one would silently win over the first (an
    // --address between two commands would send both to the last address).
    static const QStringList kOnce{"--serial",    "--udp",       "--local-port", "--address",
                                   "--timeout",   "--model",     "--range",      "--run-profile",
                                   "--tolerance", "--threshold", "--note",       "--record-folder"};
    QStringList seen;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Only words in option position are looked up, because the branches below step over the
        // values they take. A flag such as --usb is not in the list: giving it twice just sets the
        // same true again.
        if (kOnce.contains(arg)) {
            if (seen.contains(arg)) {
                *error = arg + " is given twice: give each option once";
                return false;
            }
            seen << arg;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--doctor") {
            parsed.doctor = true;
        } else if (arg == "--trace") {
            parsed.trace = true;
        } else if (arg == "--model") {
            // hasValue is tested first, so the index never moves past the last argument. Stepping
            // it here makes the loop's own increment land on the word after the value.
            if (!hasValue || !ParseModel(arguments[++i], &parsed.model)) {
                *error = "--model must be 3310, 3420, 3480 or 7640";
                return false;
            }
        } else if (arg == "--usb") {
            parsed.usb = true;
        } else if (arg == "--serial" || arg == "--address" || arg == "--timeout" ||
                   arg == "--udp" || arg == "--local-port") {
            if (!hasValue) {
                *error = arg + " needs a value";
                return false;
            }
            const QString value = arguments[++i];
            int localPort = 0;
            // In this chain the conditions for --udp, --address and --timeout do the parsing
            // themselves. A good value is stored while its condition is tested, the condition
            // turns out false, and control falls through the rest of the chain without an error.
            if (arg == "--serial") {
                parsed.port = value;
            } else if (arg == "--udp" && !ParseUdpTarget(value, &parsed)) {
                *error = "--udp needs HOST:PORT, an IPv4 address and a port 1..65535: " + value;
                return false;
            } else if (arg == "--local-port") {
                if (!ParseInt(value, 1, 65535, &localPort)) {
                    *error = "--local-port must be 1..65535: " + value;
                    return false;
                }
                // The range check makes this narrowing lossless, since 65535 is the largest value
                // a uint16_t holds.
                parsed.localPort = static_cast<uint16_t>(localPort);
                // Kept apart from the port number, so that a port given on the command line can be
                // told from the default when the combinations are checked.
                hasLocalPort = true;
            } else if (arg == "--address" && !ParseInt(value, 0, 255, &parsed.address)) {
                *error = "--address must be 0..255: " + value;
                return false;
            } else if (arg == "--timeout" && !ParseInt(value, 1, 3600, &parsed.timeoutSeconds)) {
                *error = "--timeout must be 1..3600 seconds: " + value;
                return false;
            }
        } else if (QString settingsError;
                   TakeSettingsOption(arguments, &i, &parsed.settings, &settingsError)) {
            // A true return means the word belonged to the settings parser, not that it was good:
            // the error text tells the two apart. The index goes in by pointer so that the parser
            // can step over a value. The run options below work the same way.
            if (!settingsError.isEmpty()) {
                *error = settingsError;
                return false;
            }
        } else if (QString runError; TakeRunOption(arguments, &i, &parsed.run, &runError)) {
            if (!runError.isEmpty()) {
                *error = runError;
                return false;
            }
        } else if (arg.startsWith("--")) {
            *error = "unknown option " + arg;
            return false;
        } else {
            // A word with a single dash that no branch above took also ends up here as a command.
            // The length is taken after trimming, so " C10 " counts as 3 characters, while the
            // error shows the text as it was typed.
            const QString text = arg.trimmed();
            if (text.size() < kCommandTextMin || text.size() > kCommandTextMax) {
                *error = QString("command must have %1..%2 characters: \"%3\"")
                             .arg(kCommandTextMin)
                             .arg(kCommandTextMax)
                             .arg(arg);
                return false;
            }
            // Each character goes out as one byte: anything else would be sent changed.
            if (!std::all_of(text.begin(), text.end(),
                             [](QChar c) { return IsCommandCharacter(c.unicode()); })) {
                *error = QString("command must be printable ASCII: \"%1\"").arg(arg);
                return false;
            }
            parsed.commands << text;
        }
    }
    // Help needs no link and no command, so it leaves before those checks. An error found during
    // the walk still wins: "--help --bogus" fails on the unknown option.
    if (parsed.help) {
        *options = parsed;
        return true;
    }
    // A link counts when its field is filled, so --usb with --serial /dev/ttyUSB0 makes 2 and is
    // turned down, while an empty serial path counts as none. Zero is let through for now because
    // the doctor can run without a link.
    const int links =
        (parsed.port.isEmpty() ? 0 : 1) + (parsed.udpHost.isEmpty() ? 0 : 1) + (parsed.usb ? 1 : 0);
    if (links > 1) {
        *error = "--serial, --udp and --usb exclude each other";
        return false;
    }
    // This stands before the doctor's early return, so --doctor with --local-port needs --udp as
    // well.
    if (hasLocalPort && parsed.udpHost.isEmpty()) {
        *error = "--local-port goes with --udp";
        return false;
    }
    // The doctor checks the link named, if any, and sends nothing.
    if (parsed.doctor) {
        *options = parsed;
        // Leaving here skips the need for a link and the checks on settings, run and commands.
        // Words collected as commands go along unjudged; RunCliDoctor decides on them and accepts
        // only ethernet_udp.
        return true;
    }
    if (links == 0) {
        *error = "--serial PATH, --udp HOST:PORT or --usb is required";
        return false;
    }
    // One --model serves the trace and a settings run.
    if (parsed.settings.action != CliSettingsOptions::Action::None) {
        // Copied before CheckSettingsOptions runs, so that the check sees the model. Without a
        // settings action the settings keep their own value.
        parsed.settings.model = parsed.model;
    }
    if (!CheckSettingsOptions(parsed.settings, error)) {
        return false;
    }
    if (!CheckRunOptions(parsed.run, parsed.model, error)) {
        return false;
    }
    const bool profileRun = parsed.run.profile != 0;
    // A profile run excludes both other kinds of work, so with a COMMAND or a settings action
    // beside it the line is rejected whatever the order.
    if (profileRun && (!parsed.commands.isEmpty() ||
                       parsed.settings.action != CliSettingsOptions::Action::None)) {
        *error = "--run-profile goes with no COMMAND and no settings run";
        return false;
    }
    const bool settingsRun = parsed.settings.action != CliSettingsOptions::Action::None;
    if (settingsRun && !parsed.commands.isEmpty()) {
        *error = "COMMANDs do not go with --save, --compare or --apply";
        return false;
    }
    // Past this check exactly one kind of work is left: commands, a settings run or a profile run.
    // Callers can test for them in any order.
    if (parsed.commands.isEmpty() && !settingsRun && !profileRun) {
        *error = "no command given";
        return false;
    }
    *options = parsed;
    return true;
}

QString CliUsageText() {
    return QStringLiteral(
               "Usage: zr_cli --serial PATH [--address N] [--timeout S] COMMAND...\n"
               "       zr_cli --udp HOST:PORT [--local-port N] [--address N] [--timeout S] "
               "COMMAND...\n"
               "       zr_cli --usb [--address N] [--timeout S] COMMAND...\n"
               "       zr_cli --doctor [--serial PATH | --usb | --udp HOST:PORT [--local-port N] "
               "|\n"
               "                        ethernet_udp]\n"
               "\n"
               "Sends each COMMAND (a station command text such as C10) to one station over a "
               "serial\n"
               "port at 115200 baud, 8 data bits, no parity, 1 stop bit, over the network as UDP\n"
               "datagrams, or over the station's USB HID link in 65-byte reports, one exchange\n"
               "after the other,\n"
               "and prints one line per command: the command, then the reply payload in "
               "hexadecimal,\n"
               "or why the exchange failed (\"read fail: timeout. check connect or address\",\n"
               "\"read fail: crc error\", \"read fail: NAK\", \"read fail: BUSY\", \"read "
               "fail\").\n"
               "Over USB, a failure whose report the kernel still holds ends with \"; the report "
               "may\n"
               "still reach the station\".\n"
               "\n"
               "  --serial PATH   serial device, e.g. /dev/ttyUSB0 or a pseudo-terminal "
               "/dev/pts/N\n"
               "  --udp HOST:PORT the station's IPv4 address and UDP port, e.g. 192.168.2.11:7500\n"
               "  --local-port N  local UDP port the replies come to, 1..65535 (default 7500); "
               "choose\n"
               "                  another when a program such as an open console holds 7500\n"
               "  --usb           the station's USB HID device (vendor 9966, product AA88)\n"
               "  --address N     station address 0..255 (default 0)\n"
               "  --timeout S     reply time-out in seconds for each wait, 1..3600 (default 1)\n"
               "  --trace         one traffic row per exchange on stderr: local time, interface,\n"
               "                  address, command, reply bytes, meaning, result, round trip\n"
               "  --model M       3310, 3420, 3480 or 7640: read status replies in the trace (and "
               "the\n"
               "                  model of a settings run, below)\n"
               "  --doctor        check the serial ports and their lock files, the USB station, "
               "the\n"
               "                  udev rule, UDP port 7500 and the IPv4 addresses, and say what "
               "to do;\n"
               "                  with --serial, --usb or --udp it judges that link and shows "
               "the\n"
               "                  rest as information, and with ethernet_udp the broadcasts; exit\n"
               "                  status 1 when it finds a problem\n"
               "  --help          this text\n"
               "\n"
               "Commands are trimmed and must have 3 to 193 printable ASCII characters.\n"
               "Each command gets one line: the reply in hex, \"refused NN: <text>\" when the "
               "station\n"
               "refused it (the station's words with --model), or the read failure. Only the "
               "reply\n"
               "that repeats the command's address and code counts: a late reply to an earlier\n"
               "command is dropped (a \"stale reply\" row with --trace). Over USB a station "
               "pulled out\n"
               "ends the run with \"the station was unplugged\".\n"
               "\n"
               "Exit status:\n"
               "  0  every command was answered and accepted\n"
               "  1  an exchange failed (no reply, CRC, NAK, BUSY, ...) or the port (or the USB\n"
               "     station) could not be opened\n"
               "  2  bad arguments\n"
               "  3  every exchange was answered, but a station refused a command ('N' reply)\n"
               "Over UDP a local port held by another program fails every exchange with \"read "
               "fail\".\n") +
           CliSettingsUsageText() + CliRunUsageText();
}
