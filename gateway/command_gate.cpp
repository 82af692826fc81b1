/*
 * Decides whether a command text from the broker may go to a station, and in what form. The text
 * is trimmed and tested for characters, length and the allow list; then its second character, the
 * family, picks the check, and the third names the channel or setting. Accepted commands are built
 * by the command set's functions, not passed on as received. No state is kept here: unit and
 * limits come from the caller's StationRules, so the caller has to refresh them beforehand.
 */
#include "command_gate.h"

#include "command_set.h"
#include "command_text.h"
#include "model_table.h"

namespace {

GateDecision Refuse(const QString& reason) {
    return {false, {}, reason};
}

GateDecision FromOutcome(const CommandOutcome& outcome) {
    if (outcome.Sends()) {
        return {true, outcome.text, {}};
    }
    // The fallback keeps a refusal from going out without a reason.
    return Refuse(outcome.message.isEmpty() ? QStringLiteral("nothing to send") : outcome.message);
}

// Empty text passes, so callers test the length as well.
bool AllDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// A heated channel of the model from its sub-code character.
std::optional<Channel> ChannelOf(StationModel model, QChar sub) {
    const ModelSpec& spec = SpecOf(model);
    // For a model with first channel 1 and two channels, '2' gives 2 and passes, while '3' gives 3
    // and 'A' gives 17, which are refused.
    const int n = sub.unicode() - u'0';
    if (n < spec.firstChannel || n >= spec.firstChannel + spec.channelCount) {
        return std::nullopt;
    }
    return static_cast<Channel>(n);
}

std::optional<Output> OutputOf(StationModel model, QChar sub) {
    const ModelSpec& spec = SpecOf(model);
    if (ChannelOf(model, sub)) {
        // The character is cast directly, so Output's values for heated channels must be the
        // sub-code characters themselves.
        return static_cast<Output>(sub.toLatin1());
    }
    if (sub == QLatin1Char('A') && spec.hasSuctionGun) {
        return Output::SuctionGun;
    }
    if (sub == QLatin1Char('C') && spec.hasPen) {
        return Output::Pen;
    }
    return std::nullopt;
}

// Reads text[1] and text[2] without a test, so the caller must have made sure of three characters.
GateDecision CheckKnown(StationModel model, const StationRules& station, const QString& text) {
    const int unit = station.unit;
    const QChar family = text[1];
    const QChar sub = text[2];
    const QString params = text.mid(3);
    const QString code = text.left(3);
    const auto widthError = [&](int width) {
        return Refuse(QStringLiteral("%1 takes %2 digits").arg(code).arg(width));
    };
    // Empty for sub-codes that are no heated channel; the cases that dereference it test it first.
    const auto channel = ChannelOf(model, sub);
    const auto noChannel = [&] {
        return Refuse(
            QStringLiteral("%1: model %2 has no such channel").arg(code).arg(NumberOfModel(model)));
    };

    switch (family.toLatin1()) {
        case '2':
        case '3': {
            const auto output = OutputOf(model, sub);
            if (!output) {
                return noChannel();
            }
            if (!params.isEmpty()) {
                return widthError(0);
            }
            // Both families share the checks and differ in the flag: C21 passes true, C31 false.
            return {true, SwitchCommand(*output, family == QLatin1Char('2')), {}};
        }
        case '4': {
            if (params.size() != 1 ||
                (params != QLatin1String("0") && params != QLatin1String("1"))) {
                return Refuse(QStringLiteral("%1 takes 0 or 1").arg(code));
            }
            const bool one = params == QLatin1String("1");
            switch (sub.toLatin1()) {
                case '1':
                    return {true, UnitCommand(one ? 1 : 0), {}};
                case '2':
                    // Inverted, unlike its neighbours: C420 passes true and C421 false.
                    return {true, KeypadToneCommand(!one), {}};
                case '3':
                    return {true, LanguageCommand(one ? 1 : 0), {}};
                case '4':
                    if (!SpecOf(model).hasProfiles) {
                        return noChannel();
                    }
                    return {true, ProfileModeCommand(one), {}};
                default:
                    break;
            }
            // Other sub-codes end in the refusal after the outer switch.
            break;
        }
        case '5':
            if (params.size() != 3 || !AllDigits(params)) {
                return widthError(3);
            }
            // Handled before the channel test, which would refuse 'C' because it is no channel
            // number.
            if (sub == QLatin1Char('C')) {
                if (model != StationModel::Ri7640) {
                    return noChannel();
                }
                if (!kAirPercent.Contains(params.toInt())) {
                    // The range in this message is written by hand and has to follow kAirPercent.
                    return Refuse(QStringLiteral("input error [25-99]"));
                }
                return {true, AirFlowCommand(params.toInt()), {}};
            }
            if (!channel) {
                return noChannel();
            }
            {
                // Channels count from 1 and the limit arrays from 0, so channel 2 uses index 1.
                const size_t i = static_cast<size_t>(*channel) - 1;
                return FromOutcome(SetTemperature(model, unit, *channel, params,
                                                  station.tempLower[i], station.tempUpper[i]));
            }
        case '6':
            if (!channel) {
                return noChannel();
            }
            // A leading 0 stands for plus: "005" and "-05" pass, "+05" does not.
            if (params.size() != 3 || !AllDigits(params.mid(1)) ||
                (params[0] != QLatin1Char('0') && params[0] != QLatin1Char('-'))) {
                return Refuse(QStringLiteral("%1 takes a sign (0 or -) and two digits").arg(code));
            }
            return FromOutcome(TemperatureOffset(unit, *channel, params));
        case '7':
            if (!channel || model == StationModel::Ri7640) {
                return noChannel();
            }
            if (params.size() != 3 || !AllDigits(params)) {
                return widthError(3);
            }
            return FromOutcome(ShutdownDelay(*channel, params));
        case '8':
            if (!channel) {
                return noChannel();
            }
            if (params != QLatin1String("0") && params != QLatin1String("1")) {
                return Refuse(QStringLiteral("%1 takes 0 or 1").arg(code));
            }
            return {true, LockCommand(*channel, params == QLatin1String("1")), {}};
        case '9':
            if (!channel || model == StationModel::Ri7640) {
                return noChannel();
            }
            if (params.size() != 6 || !AllDigits(params)) {
                return widthError(6);
            }
            // The two halves are passed in reverse order: from 200010, Standby gets "010" first
            // and then "200".
            return FromOutcome(Standby(model, unit, *channel, params.mid(3), params.left(3)));
        default:
            break;
    }
    // Reached even by codes on the allow list, so a new family needs its own case before it can be
    // sent.
    return Refuse(QStringLiteral("%1 has no range check in the gateway; not sent").arg(code));
}

}  // namespace

GateDecision CheckGatewayCommand(const CommandConfig& commands, StationModel model,
                                 const StationRules& station, const QString& received) {
    if (!commands.Enabled()) {
        return Refuse(QStringLiteral("the gateway takes no commands"));
    }
    const QString text = received.trimmed();
    for (const QChar c : text) {
        if (!IsCommandCharacter(c.unicode())) {
            return Refuse(QStringLiteral("the command holds a character outside printable ASCII"));
        }
    }
    // CheckKnown relies on the lower bound of three characters.
    if (text.size() < 3 || text.size() > 193 || text[0] != QLatin1Char('C')) {
        return Refuse(QStringLiteral("not a command text"));
    }
    const QString code = text.left(3);
    if (!commands.allowedCodes.contains(code)) {
        return Refuse(QStringLiteral("%1 is not in the allow list").arg(code));
    }
    return CheckKnown(model, station, text);
}

// Trims just as CheckGatewayCommand does, because RunCommand hands both the raw text. C5C falls
// outside 1 to 3, so setting the air flow costs no extra exchange for limits.
bool UsesStationLimits(const QString& received) {
    const QString text = received.trimmed();
    return text.size() > 3 && text.startsWith(QLatin1String("C5")) && text[2] >= QLatin1Char('1') &&
           text[2] <= QLatin1Char('3');
}
