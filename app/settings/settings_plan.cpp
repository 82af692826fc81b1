/*
 * Builds the lists of command texts that a settings run sends: the reads that collect a station's
 * settings and the writes that give it saved ones. BuildWritePlan passes one PlanBuilder through
 * the Add functions, which look settings up by name, format them as digit fields and let the
 * command set check them. The first refusal sticks: later additions are dropped and Take empties
 * the list, so the caller gets either a whole plan or a reason. Order matters throughout: the unit
 * goes before temperatures, limits before the values they may bound, locks after the values.
 */
#include "settings_plan.h"

#include <functional>

#include "command_sequences.h"
#include "model_table.h"

namespace {

// Pads with zeros to at least three characters: 80 becomes "080", while 1200 keeps all four
// digits, so a value that is too large reaches the checks uncut.
QString Field(int value) {
    return QString::asprintf("%03d", value);
}

// Collects commands until the first refusal.
class PlanBuilder {
  public:
    explicit PlanBuilder(const StationSettings& s) : s_(s) {}

    // A name absent from the settings reads as 0 and raises no refusal here, so the names used
    // below must match the stored ones.
    int Value(const QString& name) { return s_.ValueOf(name).value_or(0); }

    void Add(const QString& name, const CommandOutcome& outcome) {
        Add([&name](InputField, int) { return name; }, outcome);
    }

    // nameOf names the setting of the field a refusal points at.
    void Add(const std::function<QString(InputField, int)>& nameOf, const CommandOutcome& outcome) {
        // Once a refusal is recorded, later outcomes are neither looked at nor added, so the
        // message names the first setting that failed.
        if (!plan_.Ok()) {
            return;
        }
        if (outcome.kind == CommandOutcome::Kind::Refuse) {
            const QString name = nameOf(outcome.focus, outcome.focusIndex);
            const QString why =
                outcome.message.isEmpty() ? QStringLiteral("out of range") : outcome.message;
            plan_.refusal = QStringLiteral("%1: %2").arg(name, why);
            return;
        }
        // An outcome that neither refuses nor sends adds nothing and leaves the plan good.
        if (outcome.Sends()) {
            plan_.commands << outcome.text;
        }
    }

    // The caller has already built the command when the value is checked here. A lock value of 2,
    // for instance, has by then become the command for "not 1"; the check drops that text and
    // refuses, so the station is not sent a setting the file does not hold.
    void AddFlag(const QString& name, const QString& command) {
        if (!plan_.Ok()) {
            return;
        }
        const int v = Value(name);
        if (v != 0 && v != 1) {
            plan_.refusal = QStringLiteral("%1: must be 0 or 1, not %2").arg(name).arg(v);
            return;
        }
        plan_.commands << command;
    }

    // Commands that need no check.
    void Fixed(const QStringList& commands) {
        if (plan_.Ok()) {
            plan_.commands << commands;
        }
    }

    void Refuse(const QString& text) {
        if (plan_.Ok()) {
            plan_.refusal = text;
        }
    }

    SettingsWritePlan Take() {
        // Commands collected before the refusal go too, so that half a plan cannot be sent.
        if (!plan_.Ok()) {
            plan_.commands.clear();
        }
        return plan_;
    }

  private:
    // Held by reference: the settings must outlive the builder.
    const StationSettings& s_;
    SettingsWritePlan plan_;
};

void AddSystem(PlanBuilder& b, const QString& languageName) {
    const QString tone = QStringLiteral("Keypad Tone");
    b.AddFlag(languageName, LanguageCommand(b.Value(languageName)));
    b.AddFlag(tone, KeypadToneCommand(b.Value(tone) == 1));
}

// Adds one channel's five commands. The index counts from 0 and Channel values from 1. With
// several channels the prefix for index 1 is "Channel2 ", so name("UL") gives "Channel2 UL"; with
// a single channel the prefix is empty and the name is plain "UL".
void AddSolderingChannel(PlanBuilder& b, StationModel model, int unit, int index,
                         const QString& prefix) {
    const auto channel = static_cast<Channel>(index + 1);
    const auto name = [&](const char* field) { return prefix + QLatin1String(field); };
    const auto text = [&](const char* field) { return Field(b.Value(name(field))); };
    // The setting a refusal's focus points at, where it is not the first of the command.
    const auto byField = [&](InputField field, int k) {
        switch (field) {
            case InputField::UpperLimit:
                return name("UL");
            case InputField::StandbyDelay:
                return name("StandbyDelay");
            case InputField::ShortcutTemperature:
                // k counts from 0: a refusal at index 1 names "TempeShortCut 2".
                return prefix + QStringLiteral("TempeShortCut %1").arg(k + 1);
            default:
                return QString();
        }
    };
    // Makes the naming function for a command with several fields: the name byField finds, else
    // the command's first setting. The field is captured by value because the returned lambda
    // outlives this call; what it takes by reference belongs to the enclosing function and is
    // still alive when Add calls it.
    const auto either = [&](const char* field) {
        return [&, field](InputField f, int k) {
            const QString other = byField(f, k);
            return other.isEmpty() ? name(field) : other;
        };
    };
    // Limits first: a station may hold later values to them.
    b.Add(either("LL"), TemperatureLimits(model, unit, channel, text("LL"), text("UL")));
    b.Add(name("TempeOffset"), TemperatureOffset(unit, channel, text("TempeOffset")));
    b.Add(name("ShutdownDelay"), ShutdownDelay(channel, text("ShutdownDelay")));
    b.Add(either("StandbyTempe"),
          Standby(model, unit, channel, text("StandbyTempe"), text("StandbyDelay")));
    b.Add(either("TempeShortCut 1"),
          Shortcuts(model, unit, channel,
                    {text("TempeShortCut 1"), text("TempeShortCut 2"), text("TempeShortCut 3")}));
}

void AddHotAir(PlanBuilder& b, const StationSettings& s) {
    const int unit = s.unit;
    const auto text = [&](const QString& field) { return Field(b.Value(field)); };
    const auto limitName = [](InputField f, int) {
        return f == InputField::UpperLimit ? QStringLiteral("Upper") : QStringLiteral("Lower");
    };
    b.Add(limitName, TemperatureLimits(StationModel::Ri7640, unit, Channel::HotAir, text("Lower"),
                                       text("Upper")));
    b.Add(QStringLiteral("TempeOffset"),
          TemperatureOffset(unit, Channel::HotAir, text("TempeOffset")));
    b.Add(QStringLiteral("TimingWork"), TimingWork(text("TimingWork")));
    std::array<QString, 3> temps;
    std::array<QString, 3> airs;
    for (int k = 0; k < 3; ++k) {
        temps[k] = text(QStringLiteral("ShortCut %1 Tempe").arg(k + 1));
        // Air is sent as two digits, temperatures as three: 5 becomes "05".
        airs[k] = QString::asprintf("%02d", b.Value(QStringLiteral("ShortCut %1 Air").arg(k + 1)));
    }
    const auto shortcutName = [](InputField f, int index) {
        return QStringLiteral("ShortCut %1 %2")
            .arg(index + 1)
            .arg(f == InputField::ShortcutAir ? QStringLiteral("Air") : QStringLiteral("Tempe"));
    };
    b.Add(shortcutName, HotAirShortcuts(unit, temps, airs));
}

// Adds one command per saved profile. One without points becomes a delete, so a profile that is
// empty in the file is emptied on the station as well.
void AddProfiles(PlanBuilder& b, const StationSettings& s) {
    for (const ProfileSetting& p : s.profiles) {
        const QString name = QString::asprintf("Profile %02d", p.number);
        if (p.points.empty()) {
            b.Add(name, CommandOutcome::Send(ProfileDeleteCommand(p.number)));
            continue;
        }
        std::array<ProfileRowText, 9> rows;
        // Only nine rows fit, but CheckProfile below is told the full number of points, not the
        // number of rows filled.
        for (size_t i = 0; i < p.points.size() && i < rows.size(); ++i) {
            rows[i] = {Field(p.points[i].temperature), QString::asprintf("%02d", p.points[i].air),
                       Field(p.points[i].time)};
        }
        const ProfileCheck check =
            CheckProfile(s.unit, QString::number(p.points.size()), rows, ProfileUse::Write);
        if (!check.Ok()) {
            b.Add(name, check.refusal);
            continue;
        }
        b.Add(name, CommandOutcome::Send(ProfileWriteCommand(p.number, check)));
    }
}

// What the 7640's pages send before their work: the hot air off twice, then profile mode on
// (profile pages) or off (parameter pages).
QStringList HotAirModeSequence(bool profileMode) {
    const QString off = SwitchCommand(Output::HotAir, false);
    return {off, off, ProfileModeCommand(profileMode)};
}

void AddHotAirStation(PlanBuilder& b, const StationSettings& s) {
    b.Fixed(HotAirModeSequence(false));
    // The unit before any temperature: every one in the file is in it.
    b.Fixed({UnitCommand(s.unit)});
    AddSystem(b, QStringLiteral("Langue"));
    AddHotAir(b, s);
    b.Fixed(HotAirModeSequence(true));
    AddProfiles(b, s);
    // Back out of profile mode, as the parameter page would; the lock last, so that it cannot
    // hold back the values before it. The 7640 keeps its settings over a power cycle only once
    // saved to flash.
    b.Fixed(HotAirModeSequence(false));
    b.AddFlag(QStringLiteral("TempeLock"),
              LockCommand(Channel::HotAir, b.Value(QStringLiteral("TempeLock")) == 1));
    // Saving comes after the lock, so that the lock state is kept along with the values.
    b.Fixed({kSaveFunction, kSaveSystem});
}

}  // namespace

QStringList SettingsReadPlan(StationModel model) {
    QStringList plan{kReadLanguage, kReadVersion, kReadSerial, kReadOffsets};
    if (model == StationModel::Ri7640) {
        // With the four reads above and 25 profiles this makes 4 + 3 + 25 = 32 commands; the other
        // models need 4 + 4 = 8.
        plan << kReadHotAirShortcuts << kReadTimingWork << kReadLimits;
        for (int n = 1; n <= kProfileCount; ++n) {
            plan << ProfileReadCommand(n);
        }
        return plan;
    }
    plan << kReadShutdownDelays << kReadStandby << kReadShortcuts << kReadLimits;
    return plan;
}

// Takes exactly five characters, "CD2" and a two-digit number: "CD207" gives 7. If the last two
// are not a number, toInt yields 0, the same answer as for any other command.
int ProfileReadNumber(const QString& command) {
    if (command.size() != 5 || !command.startsWith(QStringLiteral("CD2"))) {
        return 0;
    }
    return command.mid(3).toInt();
}

SettingsWritePlan BuildWritePlan(const StationSettings& s, StationModel stationModel) {
    PlanBuilder b(s);
    // Checked before anything is built, because setting names and commands are chosen by model.
    if (s.model != stationModel) {
        b.Refuse(QStringLiteral("the settings file is for a %1, the station is a %2")
                     .arg(ModelNumber(s.model), ModelNumber(stationModel)));
        return b.Take();
    }
    if (s.model == StationModel::Ri7640) {
        AddHotAirStation(b, s);
        return b.Take();
    }
    // The unit first: every temperature below is in it.
    b.Fixed({UnitCommand(s.unit)});
    AddSystem(b, QStringLiteral("langue"));
    const int channels = SpecOf(s.model).channelCount;
    const auto prefix = [channels](int ch) {
        return channels > 1 ? QStringLiteral("Channel%1 ").arg(ch + 1) : QString();
    };
    for (int ch = 0; ch < channels; ++ch) {
        AddSolderingChannel(b, s.model, s.unit, ch, prefix(ch));
    }
    // Locks last, so that they cannot hold back the values before them.
    for (int ch = 0; ch < channels; ++ch) {
        const QString lock = prefix(ch) + QStringLiteral("Lock");
        b.AddFlag(lock, LockCommand(static_cast<Channel>(ch + 1), b.Value(lock) == 1));
    }
    return b.Take();
}
