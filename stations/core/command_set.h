#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "model_table.h"
#include "station_model.h"

// Outputs that the switching commands name by their sub-code.
enum class Output : char {
    Channel1 = '1',
    Channel2 = '2',
    HotAir = '3',
    SuctionGun = 'A',
    Pen = 'C',
};

// Heated channels; the number is the channel's sub-code and its index + 1 in the record.
enum class Channel : int { One = 1, Two = 2, HotAir = 3 };

// The edit field a refused input points the focus at.
enum class InputField {
    None,
    SetTemperature,
    Offset,
    ShutdownDelay,
    StandbyTemperature,
    StandbyDelay,
    ShortcutTemperature,  // index: shortcut 0..2
    ShortcutAir,          // index: shortcut 0..2
    LowerLimit,
    UpperLimit,
    TimingWork,
    PointCount,
    PointTemperature,  // index: profile row 0..8
    PointAir,
    PointTime,
};

// What a page does with a button press: send a text, refuse the input (a message box when
// `message` is not empty, then the focus to `focus`), or do nothing at all.
struct CommandOutcome {
    enum class Kind { Send, Refuse, Skip };
    Kind kind = Kind::Skip;
    QString text;
    QStringList notices;  // Send: message-line notices to show first, kClampNoticeSeconds each
    QString message;
    InputField focus = InputField::None;
    int focusIndex = 0;

    bool Sends() const { return kind == Kind::Send; }
    static CommandOutcome Send(QString text, QStringList notices = {});
    static CommandOutcome Refuse(QString message, InputField focus, int focusIndex = 0);
    static CommandOutcome Skip() { return {}; }
};

inline constexpr int kClampNoticeSeconds = 3;

// Reply time-out the command is submitted with: 5 s for the factory reset, 1 s for the rest.
int ReplyTimeoutSeconds(const QString& text);

// Fixed texts.
inline const QString kFactoryReset = QStringLiteral("C00");
inline const QString kReadStatus = QStringLiteral("C10");
inline const QString kReadLanguage = QStringLiteral("C1A");
inline const QString kReadOffsets = QStringLiteral("C1B");
inline const QString kReadShutdownDelays = QStringLiteral("C1C");
inline const QString kReadStandby = QStringLiteral("C1D");
inline const QString kReadHotAirShortcuts = QStringLiteral("C1E");
inline const QString kReadShortcuts = QStringLiteral("C1F");
inline const QString kReadTimingWork = QStringLiteral("C1G");
inline const QString kReadRunStatus = QStringLiteral("C1H");
inline const QString kReadLimits = QStringLiteral("C1J");
inline const QString kReadVersion = QStringLiteral("CS1");
inline const QString kReadSerial = QStringLiteral("CS2");
inline const QString kSaveSystem = QStringLiteral("CF1");
inline const QString kSaveFunction = QStringLiteral("CF2");
inline const QString kSequenceEnd = QStringLiteral("END");

QString SwitchCommand(Output output, bool on);              // "C2x" / "C3x"
QString LockCommand(Channel channel, bool locked);          // "C8x1" / "C8x0"
QString UnitCommand(int unit);                              // "C410" / "C411"
QString KeypadToneCommand(bool toneOn);                     // "C420" on / "C421" off
QString LanguageCommand(int language);                      // "C430" CN / "C431" EN
QString ProfileModeCommand(bool profileMode);               // "C440" / "C441"
QString AirFlowCommand(int percent);                        // "C5C%03d"
QString SetTemperatureCommand(Channel channel, int value);  // "C51%03d" ...
QString ProfileChooseCommand(int number);                   // "CD1%02d"
QString ProfileReadCommand(int number);                     // "CD2%02d"

// "Set" beside "SetTempe:": range check of the typed value, then clamping to the station's
// limits with a notice; a value clamped to 0 (limits not read yet) falls back to the typed one.
CommandOutcome SetTemperature(StationModel model, int unit, Channel channel, const QString& typed,
                              int tempLower, int tempUpper);
// A shortcut button: the stored temperature clamped the same way, without range check.
CommandOutcome ShortcutTemperature(Channel channel, int shortcutTemp, int tempLower, int tempUpper);

// Parameter pages: the field texts are checked by value, then sent unchanged.
CommandOutcome TemperatureOffset(int unit, Channel channel, const QString& offset);
CommandOutcome ShutdownDelay(Channel channel, const QString& minutes);
CommandOutcome Standby(StationModel model, int unit, Channel channel, const QString& temperature,
                       const QString& delayMinutes);
CommandOutcome TimingWork(const QString& seconds);
// Fields of shortcuts 1, 2, 3.
CommandOutcome Shortcuts(StationModel model, int unit, Channel channel,
                         const std::array<QString, 3>& temperatures);
CommandOutcome HotAirShortcuts(int unit, const std::array<QString, 3>& temperatures,
                               const std::array<QString, 3>& airFlows);
CommandOutcome TemperatureLimits(StationModel model, int unit, Channel channel,
                                 const QString& lower, const QString& upper);

// Profiles of model 7640.
struct ProfilePoint {
    int time = 0;  // seconds of the step
    int temperature = 0;
    int air = 0;
};
struct ProfileRowText {
    QString temperature;
    QString air;
    QString time;
};
struct ProfileCheck {
    CommandOutcome refusal;  // Skip when the grid is fine
    int count = 0;
    int totalTime = 0;
    std::array<ProfilePoint, 9> points{};  // zero beyond count

    bool Ok() const { return refusal.kind == CommandOutcome::Kind::Skip; }
};
enum class ProfileUse { Write, Preview };
// A point count outside 1..9 shows "input error [1-9]" only for Write; Preview just focuses.
ProfileCheck CheckProfile(int unit, const QString& count, const std::array<ProfileRowText, 9>& rows,
                          ProfileUse use);
// "CE1%02d%01d" and nine "%03d%03d%02d" points; 78 characters.
QString ProfileWriteCommand(int number, const ProfileCheck& profile);
// "CE1%02d0" and 72 zeros.
QString ProfileDeleteCommand(int number);
