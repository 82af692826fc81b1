#include "reply_meaning.h"

#include <QStringList>

#include "console_services.h"
#include "decoding.h"
#include "prompts.h"
#include "station_state.h"
#include "status_display.h"

namespace {

// Lets the decoders run without a console: keeps the message they show, does nothing else.
class MessageKeeper final : public IConsoleServices, private IPrompts {
  public:
    int SubmitCommand(const QString&, int) override { return -2; }
    int SubmitRangeCommand(const QString&, int) override { return -2; }
    int ShowMessage(const QString& text, int) override {
        message = text.trimmed();
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int) override {}
    int TempUnit() const override { return 0; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return *this; }
    bool IsOpen() const override { return false; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    QString message;

  private:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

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
    if (payload == nullptr || length < 4 || (payload[1] != 'P' && payload[1] != 'N')) {
        return {};
    }
    const QString code = QString::fromLatin1(reinterpret_cast<const char*>(payload + 2), 2);
    if (!knownModel) {
        return (payload[1] == 'P' ? QStringLiteral("accepted ") : QStringLiteral("refused ")) +
               code;
    }
    const StationModel model = *knownModel;
    MessageKeeper keeper;
    if (payload[1] == 'N') {
        ShowReplyError(model, payload + 2, length - 2, keeper);
        return QStringLiteral("refused %1: %2").arg(code, keeper.message);
    }
    StationState state;
    DecodeReply(model, state, payload + 2, length - 2, keeper);
    if (code == QLatin1String("10")) {
        return StatusMeaning(model, state);
    }
    QString meaning = QStringLiteral("accepted ") + code;
    if (!keeper.message.isEmpty()) {
        meaning += QStringLiteral(": ") + keeper.message;
    }
    return meaning;
}
