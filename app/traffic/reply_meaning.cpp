/*
 * Turns a reply payload into one line of text for the traffic monitor. ReplyMeaning checks the
 * verdict byte, then falls back to verdict and code, a refusal text, or a full decode into a
 * temporary state, from which the status reply is worded per channel.
 */
#include "reply_meaning.h"

#include <QStringList>

#include "decoding.h"
#include "station_state.h"
#include "status_display.h"

namespace {

// The 7640 takes its own path with hot air and air texts; the other models list their channels,
// numbered from 1.
QString StatusMeaning(StationModel model, StationState& state) {
    const char unit = state.record.unit == 1 ? 'F' : 'C';
    if (model == StationModel::Ri7640) {
        const HotAirStatusView view = HotAirStatus(state.record);
        return QStringLiteral("status: hot air %1 %2 %3, air %4")
            .arg(view.temperatureText)
            .arg(QLatin1Char(unit))
            .arg(view.runStatus, view.airText);
    }
    const OperationStatusView view = RefreshOperationStatus(model, state);
    QStringList channels;
    for (int c = 0; c < view.channelCount; ++c) {
        const ChannelStatusView& ch = view.channels[static_cast<size_t>(c)];
        channels << QStringLiteral("ch%1 %2 %3").arg(c + 1).arg(ch.temperatureText, ch.runStatus);
    }
    return QStringLiteral("status: ") + channels.join(QStringLiteral(", "));
}

}  // namespace

QString ReplyMeaning(std::optional<StationModel> knownModel, const uint8_t* payload, int length) {
    // Four bytes are the least that hold address, verdict and a two-character code.
    if (payload == nullptr || length < 4 || (payload[1] != 'P' && payload[1] != 'N')) {
        return {};
    }
    const QString code = QString::fromLatin1(reinterpret_cast<const char*>(payload + 2), 2);
    if (!knownModel) {
        return (payload[1] == 'P' ? QStringLiteral("accepted ") : QStringLiteral("refused ")) +
               code;
    }
    const StationModel model = *knownModel;
    if (payload[1] == 'N') {
        // Both texts go into one arg() call, so a percent sign in the station's message is not
        // taken for a placeholder.
        return QStringLiteral("refused %1: %2")
            .arg(code, RefusalMessage(model, payload + 2, length - 2).text.trimmed());
    }
    // A fresh state for each call: the reading reflects this reply alone and leaves no trace in
    // any station's record.
    StationState state;
    const ReplyFindings found = DecodeReply(model, state, payload + 2, length - 2);
    // Code 10 is the status reply, worded from the decoded state; other codes show the decoder's
    // last message, if it left one.
    if (code == QLatin1String("10")) {
        return StatusMeaning(model, state);
    }
    QString meaning = QStringLiteral("accepted ") + code;
    if (!found.LastMessage().trimmed().isEmpty()) {
        meaning += QStringLiteral(": ") + found.LastMessage().trimmed();
    }
    return meaning;
}
