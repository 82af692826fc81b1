// Feeds arbitrary command payloads, as they come from the broker, through the gateway's command
// gate for a station whose model, unit and limits come from the input's first bytes. An accepted
// command is one the console could send: its code as received, printable ASCII, 3 to 193
// characters, and a set temperature inside the station's limits once they are known.
#include <QString>

#include <cstddef>
#include <cstdint>

#include "command_gate.h"
#include "command_text.h"
#include "fuzz_check.h"

namespace {

// Byte 0: model and unit; bytes 1 to 6: lower and upper limit of the channels, in 4-degree steps
// so that the whole range of the stations is reached.
constexpr size_t kHeader = 7;

const QStringList kAllowed = {"C00", "C21", "C22", "C23", "C2A", "C2C", "C31", "C32", "C33",
                              "C3A", "C3C", "C41", "C42", "C43", "C44", "C51", "C52", "C53",
                              "C5C", "C61", "C62", "C63", "C71", "C72", "C81", "C82", "C83",
                              "C91", "C92", "CA3", "CB1", "CC1", "CD1", "CE1", "CF1", "CS1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) {
        return 0;
    }
    CommandConfig commands;
    commands.topic = QStringLiteral("cmd");
    commands.allowedCodes = kAllowed;
    const StationModel model = static_cast<StationModel>(data[0] % 4);
    StationRules station;
    station.unit = (data[0] >> 2) & 1;
    for (size_t i = 0; i < 3; ++i) {
        station.tempLower[i] = data[1 + i] * 4;
        station.tempUpper[i] = data[4 + i] * 4;
    }
    const QString received = QString::fromUtf8(reinterpret_cast<const char*>(data + kHeader),
                                               static_cast<qsizetype>(size - kHeader));
    const GateDecision d = CheckGatewayCommand(commands, model, station, received);
    if (!d.accepted) {
        Check(d.text.isEmpty() && !d.reason.isEmpty());
        return 0;
    }
    Check(d.reason.isEmpty());
    Check(d.text.size() >= 3 && d.text.size() <= 193);
    for (const QChar c : d.text) {
        Check(IsCommandCharacter(c.unicode()));
    }
    const QString code = received.trimmed().left(3);
    Check(d.text.left(3) == code && kAllowed.contains(code));
    if (UsesStationLimits(received)) {
        const size_t i = static_cast<size_t>(code[2].unicode() - u'1');
        const int lower = station.tempLower[i];
        const int upper = station.tempUpper[i];
        bool ok = false;
        const int value = d.text.mid(3).toInt(&ok);
        Check(ok);
        if (lower > 0 && upper > 0 && lower <= upper) {
            Check(value >= lower && value <= upper);
        }
    }
    return 0;
}
