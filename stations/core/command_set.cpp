/*
 * Turns button presses and field texts into command strings for the station, or into a refusal
 * that names the field to correct. The functions ending in "Command" only format their arguments
 * and check no range; those returning a CommandOutcome check the input first and build the text
 * last. Profiles take two steps: CheckProfile parses and checks the grid, then ProfileWriteCommand
 * formats its result, so Ok() has to be tested in between. No state is kept here: unit, model and
 * limits come from the caller on each call.
 */
#include "command_set.h"

#include "field_value.h"

namespace {

// The enum number becomes its digit, so Channel::HotAir gives '3'. This works only while the
// channel numbers stay in the range 0 to 9.
QChar Code(Channel channel) {
    return QChar(u'0' + static_cast<int>(channel));
}

const QString kOffsetCelsiusMessage = QStringLiteral("input error[-50 50]");
const QString kOffsetFahrenheitMessage = QStringLiteral("input error[-90 90]");
const QString kDelayMessage = QStringLiteral("input error [000-120min]");
const QString kTimingMessage = QStringLiteral("input error [000, 010-900S]");
const QString kAirMessage = QStringLiteral("input error [25-99]");
const QString kLimitOrderMessage = QStringLiteral("make sure Lower<Uppser");
const QString kPointCountMessage = QStringLiteral("input error [1-9]");
const QString kPointTemperatureMessage = QStringLiteral("input error [0,100-480C]or[0,212-896F]");
const QString kTotalTimeMessage = QStringLiteral("total time overflow! [900S]");
const QString kBelowLower = QStringLiteral("< TempeLower");
const QString kAboveUpper = QStringLiteral("> TempeUpper");

struct Clamped {
    int value;
    QStringList notices;
};

// Lower limit first, then upper: when the limits cross, the upper one wins.
Clamped ClampToLimits(int value, int lower, int upper) {
    Clamped c{value, {}};
    if (c.value < lower) {
        c.notices << kBelowLower;
        c.value = lower;
    }
    // Tests the value already raised above, not the original one. With lower 400 and upper 200, a
    // value of 300 first becomes 400 and then 200, and both notices are collected.
    if (c.value > upper) {
        c.notices << kAboveUpper;
        c.value = upper;
    }
    return c;
}

}  // namespace

CommandOutcome CommandOutcome::Send(QString text, QStringList notices) {
    CommandOutcome o;
    o.kind = Kind::Send;
    o.text = std::move(text);
    o.notices = std::move(notices);
    return o;
}

CommandOutcome CommandOutcome::Refuse(QString message, InputField focus, int focusIndex) {
    CommandOutcome o;
    o.kind = Kind::Refuse;
    o.message = std::move(message);
    o.focus = focus;
    o.focusIndex = focusIndex;
    return o;
}

// The text is trimmed before the comparison, so blanks around the reset command do not cost it the
// longer time-out.
int ReplyTimeoutSeconds(const QString& text) {
    return text.trimmed() == kFactoryReset ? 5 : 1;
}

// The digit after "C" carries the on/off state and the last character the output: Output::Pen
// switched on gives "C2C", switched off "C3C".
QString SwitchCommand(Output output, bool on) {
    return QStringLiteral("C") + (on ? u'2' : u'3') + QChar(static_cast<char16_t>(output));
}

// The channel digit comes before the state, so locking channel 2 gives "C821".
QString LockCommand(Channel channel, bool locked) {
    return QStringLiteral("C8") + Code(channel) + (locked ? u'1' : u'0');
}

// Unit 1 is Fahrenheit, as in TemperatureOffset; other values select "C410".
QString UnitCommand(int unit) {
    return unit == 1 ? QStringLiteral("C411") : QStringLiteral("C410");
}

// The last digit is inverted: 0 means the tone is on. This matches the status flag, which is
// decoded as keypadToneOff.
QString KeypadToneCommand(bool toneOn) {
    return toneOn ? QStringLiteral("C420") : QStringLiteral("C421");
}

QString LanguageCommand(int language) {
    return language == 1 ? QStringLiteral("C431") : QStringLiteral("C430");
}

QString ProfileModeCommand(bool profileMode) {
    return profileMode ? QStringLiteral("C441") : QStringLiteral("C440");
}

// Shares the "C5" group with SetTemperatureCommand, with 'C' in the place of the channel digit: 45
// percent gives "C5C045".
QString AirFlowCommand(int percent) {
    return QString::asprintf("C5C%03d", percent);
}

// Zero padding keeps the value at three digits or more: channel 2 at 90 gives "C52090". The width
// is only a minimum, so larger numbers would lengthen the text; callers have to pass a value that
// fits.
QString SetTemperatureCommand(Channel channel, int value) {
    return QString::asprintf("C5%d%03d", static_cast<int>(channel), value);
}

QString ProfileChooseCommand(int number) {
    return QString::asprintf("CD1%02d", number);
}

QString ProfileReadCommand(int number) {
    return QString::asprintf("CD2%02d", number);
}

// The model's range is tested before clamping, so a value the model cannot take is refused instead
// of being pulled into the limits.
CommandOutcome SetTemperature(StationModel model, int unit, Channel channel, const QString& typed,
                              int tempLower, int tempUpper) {
    const int value = TypedValue(typed);
    if (!TemperatureRange(model, unit).Contains(value)) {
        return CommandOutcome::Refuse(SpecOf(model).rangeMessage, InputField::SetTemperature);
    }
    Clamped c = ClampToLimits(value, tempLower, tempUpper);
    // With both limits still 0, a typed 350 is clamped to 0 and restored to 350 here. The notice
    // from the clamp stays in the outcome.
    if (c.value == 0) {
        c.value = value;
    }
    return CommandOutcome::Send(SetTemperatureCommand(channel, c.value), c.notices);
}

// Never refuses: the outcome is a Send whatever the stored temperature is, with the same fallback
// from 0 as in SetTemperature.
CommandOutcome ShortcutTemperature(Channel channel, int shortcutTemp, int tempLower,
                                   int tempUpper) {
    Clamped c = ClampToLimits(shortcutTemp, tempLower, tempUpper);
    if (c.value == 0) {
        c.value = shortcutTemp;
    }
    return CommandOutcome::Send(SetTemperatureCommand(channel, c.value), c.notices);
}

// The unit selects both the range and the message that quotes it, so the two have to change
// together. The value is used only for the check; the text goes out as typed, for example "-05" on
// channel 1 as "C61-05".
CommandOutcome TemperatureOffset(int unit, Channel channel, const QString& offset) {
    const bool fahrenheit = unit == 1;
    const ValueRange range = fahrenheit ? kOffsetFahrenheit : kOffsetCelsius;
    if (!range.Contains(TypedValue(offset))) {
        return CommandOutcome::Refuse(fahrenheit ? kOffsetFahrenheitMessage : kOffsetCelsiusMessage,
                                      InputField::Offset);
    }
    // Tested after the range, so only an empty field whose value passed the check ends as a silent
    // Skip. Without this test a command with no digits would be sent.
    if (offset.isEmpty()) {
        return CommandOutcome::Skip();
    }
    return CommandOutcome::Send(QStringLiteral("C6") + Code(channel) + offset);
}

// Checks the value, then appends the field text without padding it, so "010" on channel 2 becomes
// "C72010".
CommandOutcome ShutdownDelay(Channel channel, const QString& minutes) {
    if (!kDelayMinutes.Contains(TypedValue(minutes))) {
        return CommandOutcome::Refuse(kDelayMessage, InputField::ShutdownDelay);
    }
    if (minutes.isEmpty()) {
        return CommandOutcome::Skip();
    }
    return CommandOutcome::Send(QStringLiteral("C7") + Code(channel) + minutes);
}

// Both fields are checked before either is tested for being empty, so a wrong value in one is
// reported even if the other is blank. The temperature comes first when choosing which field gets
// the focus.
CommandOutcome Standby(StationModel model, int unit, Channel channel, const QString& temperature,
                       const QString& delayMinutes) {
    if (!TemperatureRange(model, unit).Contains(TypedValue(temperature))) {
        return CommandOutcome::Refuse(SpecOf(model).rangeMessage, InputField::StandbyTemperature);
    }
    if (!kDelayMinutes.Contains(TypedValue(delayMinutes))) {
        return CommandOutcome::Refuse(kDelayMessage, InputField::StandbyDelay);
    }
    if (temperature.isEmpty() || delayMinutes.isEmpty()) {
        return CommandOutcome::Skip();
    }
    // The delay precedes the temperature, the reverse of the parameter order. DecodeSolderingData
    // reads group '9' in this order: delay "010" and temperature "200" on channel 1 give
    // "C91010200".
    return CommandOutcome::Send(QStringLiteral("C9") + Code(channel) + delayMinutes + temperature);
}

CommandOutcome TimingWork(const QString& seconds) {
    const int v = TypedValue(seconds);
    // Zero is let through separately, which keeps it valid whatever kTimingSeconds covers.
    if (v != 0 && !kTimingSeconds.Contains(v)) {
        return CommandOutcome::Refuse(kTimingMessage, InputField::TimingWork);
    }
    if (seconds.isEmpty()) {
        return CommandOutcome::Skip();
    }
    // The sub-code is fixed at 3, the hot air; DecodeHotAirData drops group 'A' replies with
    // another sub-code.
    return CommandOutcome::Send(QStringLiteral("CA3") + seconds);
}

// The first field out of range ends the check, and its index k tells the page which of the three
// edits gets the focus.
CommandOutcome Shortcuts(StationModel model, int unit, Channel channel,
                         const std::array<QString, 3>& temperatures) {
    const ValueRange range = TemperatureRange(model, unit);
    for (int k = 0; k < 3; ++k) {
        if (!range.Contains(TypedValue(temperatures[k]))) {
            return CommandOutcome::Refuse(SpecOf(model).rangeMessage,
                                          InputField::ShortcutTemperature, k);
        }
    }
    // Shortcut 3 goes first, the order in which the decoder unpacks the reply: 200, 300 and 400 on
    // channel 1 give "CB1400300200".
    return CommandOutcome::Send(QStringLiteral("CB") + Code(channel) + temperatures[2] +
                                temperatures[1] + temperatures[0]);
}

// Temperatures are checked before air flows, so with an error in both groups the temperature field
// is the one reported.
CommandOutcome HotAirShortcuts(int unit, const std::array<QString, 3>& temperatures,
                               const std::array<QString, 3>& airFlows) {
    const ValueRange range = TemperatureRange(StationModel::Ri7640, unit);
    for (int k = 0; k < 3; ++k) {
        if (!range.Contains(TypedValue(temperatures[k]))) {
            return CommandOutcome::Refuse(SpecOf(StationModel::Ri7640).rangeMessage,
                                          InputField::ShortcutTemperature, k);
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (!kAirPercent.Contains(TypedValue(airFlows[k]))) {
            return CommandOutcome::Refuse(kAirMessage, InputField::ShortcutAir, k);
        }
    }
    // Air flows precede temperatures, shortcut 3 first in each group. Flows 30, 40, 50 with
    // temperatures 200, 300, 400 give "CB3504030400300200". The decoder reads two digits per flow
    // and three per temperature, so field texts of another length would shift what follows.
    return CommandOutcome::Send(QStringLiteral("CB3") + airFlows[2] + airFlows[1] + airFlows[0] +
                                temperatures[2] + temperatures[1] + temperatures[0]);
}

CommandOutcome TemperatureLimits(StationModel model, int unit, Channel channel,
                                 const QString& lower, const QString& upper) {
    const ValueRange range = TemperatureRange(model, unit);
    const int l = TypedValue(lower);
    if (!range.Contains(l)) {
        return CommandOutcome::Refuse(SpecOf(model).rangeMessage, InputField::LowerLimit);
    }
    const int u = TypedValue(upper);
    if (!range.Contains(u)) {
        return CommandOutcome::Refuse(SpecOf(model).rangeMessage, InputField::UpperLimit);
    }
    // Equal limits pass. The comparison needs both values to have passed the range check, so an
    // order error is reported only for two usable numbers.
    if (l > u) {
        return CommandOutcome::Refuse(kLimitOrderMessage, InputField::UpperLimit);
    }
    if (lower.isEmpty() || upper.isEmpty()) {
        return CommandOutcome::Skip();
    }
    // Upper limit first, as the decoders of group 'C' expect: lower "200" and upper "450" on
    // channel 1 give "CC1450200".
    return CommandOutcome::Send(QStringLiteral("CC") + Code(channel) + upper + lower);
}

// Works through the first n rows and stops at the first error; rows beyond the count are not
// looked at. After a refusal, count and totalTime are still 0 although points may already hold the
// earlier rows, so callers have to test Ok() before using the result.
ProfileCheck CheckProfile(int unit, const QString& count, const std::array<ProfileRowText, 9>& rows,
                          ProfileUse use) {
    ProfileCheck check;
    const int n = TypedValue(count);
    if (!kProfilePoints.Contains(n)) {
        check.refusal = CommandOutcome::Refuse(
            use == ProfileUse::Write ? kPointCountMessage : QString(), InputField::PointCount);
        return check;
    }
    const ValueRange range = TemperatureRange(StationModel::Ri7640, unit);
    int total = 0;
    for (int k = 0; k < n; ++k) {
        // ProfilePoint starts with the time while ProfileRowText starts with the temperature; the
        // initialiser is positional and has to follow ProfilePoint.
        ProfilePoint p{TypedValue(rows[k].time), TypedValue(rows[k].temperature),
                       TypedValue(rows[k].air)};
        // A temperature of 0 is accepted outside the range, as the message text also says.
        if (p.temperature != 0 && !range.Contains(p.temperature)) {
            check.refusal =
                CommandOutcome::Refuse(kPointTemperatureMessage, InputField::PointTemperature, k);
            return check;
        }
        if (!kAirPercent.Contains(p.air)) {
            check.refusal = CommandOutcome::Refuse(kAirMessage, InputField::PointAir, k);
            return check;
        }
        if (!kProfileSeconds.Contains(p.time)) {
            // The empty message means no message box: only the focus moves to the row's time
            // field.
            check.refusal = CommandOutcome::Refuse(QString(), InputField::PointTime, k);
            return check;
        }
        total += p.time;
        // The sum can fail although each time is valid by itself. No single field is to blame, so
        // the focus stays where it is.
        if (total > kProfileTotalSeconds) {
            check.refusal = CommandOutcome::Refuse(kTotalTimeMessage, InputField::None);
            return check;
        }
        check.points[k] = p;
    }
    check.count = n;
    check.totalTime = total;
    return check;
}

// Writes all nine points, with the unused ones as zeros, so the length does not depend on the
// count. Profile 1 with two points starts "CE1012", and a point of 60 s, 300 degrees and 45
// percent adds "06030045". The fixed layout relies on the ranges tested by CheckProfile; an air
// flow of 100 would add a character.
QString ProfileWriteCommand(int number, const ProfileCheck& profile) {
    QString text = QString::asprintf("CE1%02d%01d", number, profile.count);
    for (const ProfilePoint& p : profile.points) {
        text += QString::asprintf("%03d%03d%02d", p.time, p.temperature, p.air);
    }
    return text;
}

// A write with point count 0: the 72 zeros stand for nine empty points of eight digits, so profile
// 4 gives "CE1040" and the zeros, as long as a normal write.
QString ProfileDeleteCommand(int number) {
    return QString::asprintf("CE1%02d0", number) + QString(72, u'0');
}
