#include "cli_options.h"

namespace {

bool ParseInt(const QString& text, int min, int max, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool ParseCliOptions(const QStringList& arguments, CliOptions* options, QString* error) {
    CliOptions parsed;
    // arguments[0] is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--usb") {
            parsed.usb = true;
        } else if (arg == "--serial" || arg == "--address" || arg == "--timeout") {
            if (!hasValue) {
                *error = arg + " needs a value";
                return false;
            }
            const QString value = arguments[++i];
            if (arg == "--serial") {
                parsed.port = value;
            } else if (arg == "--address" && !ParseInt(value, 0, 255, &parsed.address)) {
                *error = "--address must be 0..255: " + value;
                return false;
            } else if (arg == "--timeout" && !ParseInt(value, 1, 3600, &parsed.timeoutSeconds)) {
                *error = "--timeout must be 1..3600 seconds: " + value;
                return false;
            }
        } else if (arg.startsWith("--")) {
            *error = "unknown option " + arg;
            return false;
        } else {
            const QString text = arg.trimmed();
            if (text.size() < kCommandTextMin || text.size() > kCommandTextMax) {
                *error = QString("command must have %1..%2 characters: \"%3\"")
                             .arg(kCommandTextMin)
                             .arg(kCommandTextMax)
                             .arg(arg);
                return false;
            }
            parsed.commands << text;
        }
    }
    if (parsed.help) {
        *options = parsed;
        return true;
    }
    if (parsed.usb && !parsed.port.isEmpty()) {
        *error = "--serial and --usb exclude each other";
        return false;
    }
    if (parsed.port.isEmpty() && !parsed.usb) {
        *error = "--serial PATH or --usb is required";
        return false;
    }
    if (parsed.commands.isEmpty()) {
        *error = "no command given";
        return false;
    }
    *options = parsed;
    return true;
}

QString CliUsageText() {
    return QStringLiteral(
        "Usage: zr_cli --serial PATH [--address N] [--timeout S] COMMAND...\n"
        "       zr_cli --usb [--address N] [--timeout S] COMMAND...\n"
        "\n"
        "Sends each COMMAND (a station command text such as C10) to one station over a serial\n"
        "port at 115200 baud, 8 data bits, no parity, 1 stop bit, or over the station's USB\n"
        "HID link in 65-byte reports, one exchange after the other,\n"
        "and prints one line per command: the command, then the reply payload in hexadecimal,\n"
        "or why the exchange failed (\"read fail: timeout. check connect or address\",\n"
        "\"read fail: crc error\", \"read fail: NAK\", \"read fail: BUSY\", \"read fail\").\n"
        "\n"
        "  --serial PATH   serial device, e.g. /dev/ttyUSB0 or a pseudo-terminal /dev/pts/N\n"
        "  --usb           the station's USB HID device (vendor 9966, product AA88) instead\n"
        "  --address N     station address 0..255 (default 0)\n"
        "  --timeout S     reply time-out in seconds for each wait, 1..3600 (default 1)\n"
        "  --help          this text\n"
        "\n"
        "Commands are trimmed and must have 3 to 193 characters.\n"
        "Exit status: 0 every exchange succeeded, 1 an exchange failed or the port (or the USB\n"
        "station) could not be opened, 2 bad arguments.\n");
}
