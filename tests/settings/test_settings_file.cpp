#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "settings_file.h"
#include "settings_plan.h"

namespace {

StationSettings Sample(StationModel model) {
    StationSettings s;
    s.model = model;
    s.address = 7;
    s.serialText = QStringLiteral("SN-0042");
    s.versionText = QStringLiteral("V1.2");
    s.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    s.unit = kUnitFahrenheit;
    int n = 1;
    for (const QString& name : SettingNames(model)) {
        s.values.push_back({name, n++});
    }
    if (model == StationModel::Ri7640) {
        for (int p = 1; p <= kProfileCount; ++p) {
            s.profiles.push_back({p, {}});
        }
        s.profiles[1].points = {{30, 302, 40}, {60, 428, 60}};
    }
    return s;
}

QJsonObject Root(const StationSettings& s) {
    return QJsonDocument::fromJson(SettingsToJson(s)).object();
}

QByteArray Bytes(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

TEST(SettingsFile, EveryFieldSurvivesTheRoundTrip) {
    for (StationModel model :
         {StationModel::Da3480, StationModel::Ri7640, StationModel::Di3420, StationModel::Ro3310}) {
        const StationSettings s = Sample(model);
        QString error;
        const auto back = SettingsFromJson(SettingsToJson(s), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(back->model, model);
        EXPECT_EQ(back->address, 7);
        EXPECT_EQ(back->serialText, s.serialText);
        EXPECT_EQ(back->versionText, s.versionText);
        EXPECT_EQ(back->time, s.time);
        EXPECT_EQ(back->unit, kUnitFahrenheit);
        ASSERT_EQ(back->values.size(), s.values.size());
        for (size_t i = 0; i < s.values.size(); ++i) {
            EXPECT_EQ(back->values[i].name, s.values[i].name);
            EXPECT_EQ(back->values[i].value, s.values[i].value);
        }
        ASSERT_EQ(back->profiles.size(), s.profiles.size());
        for (size_t i = 0; i < s.profiles.size(); ++i) {
            EXPECT_EQ(back->profiles[i].points.size(), s.profiles[i].points.size());
        }
    }
}

TEST(SettingsFile, NamesAreThoseOfThePages) {
    const auto names = SettingNames(StationModel::Da3480);
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names.front(), "Channel1 TempeOffset");
    EXPECT_EQ(names[18], "Channel2 UL");
    EXPECT_EQ(names[19], "Channel2 Lock");
    EXPECT_EQ(names.back(), "Keypad Tone");
    EXPECT_EQ(SettingNames(StationModel::Ro3310).front(), "TempeOffset");
    EXPECT_EQ(SettingNames(StationModel::Ri7640)[3], "ShortCut 1 Air");
    EXPECT_EQ(SettingNames(StationModel::Ri7640)[11], "Langue");
}

TEST(SettingsFile, DamagedFilesAreRefusedWithTheirReason) {
    const QJsonObject good = Root(Sample(StationModel::Ri7640));
    const auto edited = [&good](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = good;
        edit(o);
        return Bytes(o);
    };
    const auto values = [](QJsonObject& o, const std::function<void(QJsonArray&)>& edit) {
        QJsonArray a = o["values"].toArray();
        edit(a);
        o["values"] = a;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        QString reason;  // start of the message
    };
    const Case cases[] = {
        {"cut short", SettingsToJson(Sample(StationModel::Ri7640)).left(200),
         "not a settings file: "},
        {"other JSON", "{\"a\": 1}", "not a settings file: \"format\""},
        {"version", edited([](QJsonObject& o) { o["formatVersion"] = 2; }),
         "settings file format version 2 is not supported (expected 1)"},
        {"model", edited([](QJsonObject& o) { o["model"] = "9999"; }), "unknown model \"9999\""},
        {"unit", edited([](QJsonObject& o) { o["unit"] = "K"; }),
         "unit must be \"C\" or \"F\", not \"K\""},
        {"missing",
         edited([&](QJsonObject& o) { values(o, [](QJsonArray& a) { a.removeAt(1); }); }),
         "setting \"TimingWork\" is missing"},
        {"unknown", edited([&](QJsonObject& o) {
             values(o, [](QJsonArray& a) {
                 a.append(QJsonObject{{"name", "Channel2 LL"}, {"value", 1}});
             });
         }),
         "unknown setting \"Channel2 LL\" for the 7640"},
        {"twice",
         edited([&](QJsonObject& o) { values(o, [](QJsonArray& a) { a.append(a.at(0)); }); }),
         "setting \"TempeOffset\" appears twice"},
        {"fraction", edited([&](QJsonObject& o) {
             values(o, [](QJsonArray& a) {
                 a[0] = QJsonObject{{"name", "TempeOffset"}, {"value", 1.5}};
             });
         }),
         "setting \"TempeOffset\" is not a whole number"},
        {"text value", edited([&](QJsonObject& o) {
             values(o, [](QJsonArray& a) {
                 a[0] = QJsonObject{{"name", "TempeOffset"}, {"value", "5"}};
             });
         }),
         "setting \"TempeOffset\" is not a whole number"},
        {"profiles missing", edited([](QJsonObject& o) { o.remove("profiles"); }),
         "\"profiles\" must list the 25 profiles"},
        {"profile twice", edited([](QJsonObject& o) {
             QJsonArray p = o["profiles"].toArray();
             p[1] = p[0];
             o["profiles"] = p;
         }),
         "profile numbers must be 1..25, each once"},
        {"ten points", edited([](QJsonObject& o) {
             QJsonArray p = o["profiles"].toArray();
             QJsonObject first = p[0].toObject();
             QJsonArray points;
             for (int i = 0; i < 10; ++i) {
                 points.append(QJsonObject{{"time", 10}, {"tempe", 200}, {"air", 50}});
             }
             first["points"] = points;
             p[0] = first;
             o["profiles"] = p;
         }),
         "profile 1 has more than 9 points"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SettingsFromJson(c.bytes, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(c.reason)) << c.what << ": " << error.toStdString();
    }

    QJsonObject soldering = Root(Sample(StationModel::Di3420));
    soldering["profiles"] = good["profiles"];
    QString error;
    EXPECT_FALSE(SettingsFromJson(Bytes(soldering), &error));
    EXPECT_EQ(error, "the 3420 has no profiles");
}

TEST(SettingsPlan, TheUnitGoesFirstAndThe7640SavesToFlashLast) {
    StationSettings s = Sample(StationModel::Ri7640);
    const std::vector<std::pair<QString, int>> values = {{"TempeOffset", -5},
                                                         {"TimingWork", 0},
                                                         {"ShortCut 1 Tempe", 300},
                                                         {"ShortCut 1 Air", 50},
                                                         {"ShortCut 2 Tempe", 400},
                                                         {"ShortCut 2 Air", 60},
                                                         {"ShortCut 3 Tempe", 500},
                                                         {"ShortCut 3 Air", 70},
                                                         {"Lower", 250},
                                                         {"Upper", 800},
                                                         {"TempeLock", 1},
                                                         {"Langue", 1},
                                                         {"Keypad Tone", 0}};
    s.values.clear();
    for (const auto& [name, value] : values) {
        s.values.push_back({name, value});
    }
    const SettingsWritePlan plan = BuildWritePlan(s, StationModel::Ri7640);
    ASSERT_TRUE(plan.Ok()) << plan.refusal.toStdString();
    EXPECT_EQ(plan.commands.mid(0, 7), (QStringList{"C411", "C431", "C421", "CC3800250", "C63-05",
                                                    "CA3000", "CB3706050500400300"}));
    EXPECT_EQ(plan.commands.count(), 7 + 25 + 3);
    EXPECT_TRUE(plan.commands[8].startsWith("CE1022")) << plan.commands[8].toStdString();
    EXPECT_EQ(plan.commands[7], "CE1010" + QString(72, '0'));
    EXPECT_EQ(plan.commands.mid(32), (QStringList{"C831", "CF2", "CF1"}));
}

}  // namespace
