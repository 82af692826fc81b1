/*
 * Checks the settings file format and the list of write commands made from it, without a station
 * or a bus. Sample() builds settings for one model, SettingsToJson() turns them into bytes, and
 * SettingsFromJson() must give the same settings back or refuse the bytes with a message. The
 * refusal tests each start from a good file, break it in one place and compare the message. Most
 * edits go through a QJsonObject, but a repeated key is put into the text itself, because a
 * QJsonObject holds one value per key. The plan test pins the order and the digits of the commands
 * for a 7640.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "qt_printers.h"
#include "settings_file.h"
#include "settings_plan.h"

namespace {

// The values simply count up from 1 in the order of SettingNames(), so two settings swapped on the
// way through the file show up: on a 7640 TempeOffset is 1 and TimingWork is 2. They are not
// chosen to be values a station would take.
StationSettings Sample(StationModel model) {
    StationSettings s;
    s.model = model;
    s.address = 7;
    s.serialText = QStringLiteral("SN-0042");
    s.versionText = QStringLiteral("V1.2");
    // Whole seconds only: the file keeps no milliseconds, so a finer time would not compare equal
    // after the round trip.
    s.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    s.unit = kUnitFahrenheit;
    int n = 1;
    for (const QString& name : SettingNames(model)) {
        s.values.push_back({name, n++});
    }
    // Profiles belong to the 7640 alone here; a "profiles" key in a 3420 file is refused, even
    // with an empty list.
    if (model == StationModel::Ri7640) {
        for (int p = 1; p <= kProfileCount; ++p) {
            s.profiles.push_back({p, {}});
        }
        // Index 1 is profile number 2. Its points are time, tempe and air, as in 30, 302, 40, and
        // the tests below look for exactly these numbers. The other 24 profiles stay empty.
        s.profiles[1].points = {{30, 302, 40}, {60, 428, 60}};
    }
    return s;
}

// Gives the saved file as an object that a test can edit. Bytes() is the way back.
QJsonObject Root(const StationSettings& s) {
    return QJsonDocument::fromJson(SettingsToJson(s)).object();
}

QByteArray Bytes(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

// The value and profile counts are asserted before the loops, because the loops index the settings
// read back with the sizes of the original.
TEST(SettingsFile, EveryFieldSurvivesTheRoundTrip) {
    for (StationModel model :
         {StationModel::Da3480, StationModel::Ri7640, StationModel::Di3420, StationModel::Ro3310}) {
        const StationSettings s = Sample(model);
        QString error;
        const auto back = SettingsFromJson(SettingsToJson(s), &error);
        // Has to stop the test on failure, since the lines below dereference the optional.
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

// These names are the keys of saved files: a renamed setting would make an older file fail as
// having one name missing and one unknown. The 22 names of a 3480 end at index 21, so exactly one
// stands between "Channel2 Lock" at 19 and "Keypad Tone".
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
    // Works on a copy of the good file, so no case sees the edit of another.
    const auto edited = [&good](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = good;
        edit(o);
        return Bytes(o);
    };
    // toArray() returns a copy, so the edited list has to be stored back or the file would stay as
    // it was.
    const auto values = [](QJsonObject& o, const std::function<void(QJsonArray&)>& edit) {
        QJsonArray a = o["values"].toArray();
        edit(a);
        o["values"] = a;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        // Only the start is compared, which leaves room for the JSON parser's own wording after
        // "not a settings file: ".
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
             // The entry is appended and the 7640's own names all stay, so the foreign name is the
             // only thing left to complain about.
             values(o, [](QJsonArray& a) {
                 a.append(QJsonObject{{"name", "Channel2 LL"}, {"value", 1}});
             });
         }),
         "unknown setting \"Channel2 LL\" for the 7640"},
        {"twice",
         edited([&](QJsonObject& o) { values(o, [](QJsonArray& a) { a.append(a.at(0)); }); }),
         "setting \"TempeOffset\" appears twice"},
        {"fraction", edited([&](QJsonObject& o) {
             // The name is kept and only the value is changed, so the refusal must come from the
             // value: 1.5 is neither rounded nor cut to 1.
             values(o, [](QJsonArray& a) {
                 a[0] = QJsonObject{{"name", "TempeOffset"}, {"value", 1.5}};
             });
         }),
         "setting \"TempeOffset\" is not a whole number"},
        {"text value", edited([&](QJsonObject& o) {
             // A number written as text is not converted, even when its digits would parse.
             values(o, [](QJsonArray& a) {
                 a[0] = QJsonObject{{"name", "TempeOffset"}, {"value", "5"}};
             });
         }),
         "setting \"TempeOffset\" is not a whole number"},
        {"profiles missing", edited([](QJsonObject& o) { o.remove("profiles"); }),
         "\"profiles\" is missing"},
        {"profile twice", edited([](QJsonObject& o) {
             // The list keeps its 25 entries, but entry 2 now carries number 1 and number 2 is
             // gone. The message counts entries from 1, so p[1] is "entry 2".
             QJsonArray p = o["profiles"].toArray();
             p[1] = p[0];
             o["profiles"] = p;
         }),
         "\"profiles\" entry 2: profile numbers must be 1..25, each once, not 1"},
        {"ten points", edited([](QJsonObject& o) {
             // Ten is the first count over the limit of 9. The points themselves have all three
             // keys with whole numbers, so only their count can be refused.
             QJsonArray p = o["profiles"].toArray();
             QJsonObject first = p[0].toObject();
             QJsonArray points;
             for (int i = 0; i < 10; ++i) {
                 points.append(QJsonObject{{"time", 10}, {"tempe", 200}, {"air", 50}});
             }
             // Each level was taken out as a copy, so the change is stored back from the inside
             // out: points into the profile, profile into the list, list into the file.
             first["points"] = points;
             p[0] = first;
             o["profiles"] = p;
         }),
         "profile 1: more than 9 points"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SettingsFromJson(c.bytes, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(c.reason)) << c.what << ": " << error.toStdString();
    }

    // For a model without profiles the key itself is refused, so an empty list does not pass as
    // "no profiles".
    QJsonObject soldering = Root(Sample(StationModel::Di3420));
    soldering["profiles"] = QJsonArray();
    QString error;
    EXPECT_FALSE(SettingsFromJson(Bytes(soldering), &error));
    EXPECT_EQ(error, "the 3420 has no profiles");
}

// Profile 2 of the sample as the file holds it, edited.
QByteArray WithProfile2(const std::function<void(QJsonObject&)>& edit) {
    // Profile 2 is used because it is the only one in the sample with points; it stands at index 1
    // of the list. The edit gets a copy of the profile, which is then stored back level by level.
    QJsonObject root = Root(Sample(StationModel::Ri7640));
    QJsonArray profiles = root["profiles"].toArray();
    QJsonObject p = profiles[1].toObject();
    edit(p);
    profiles[1] = p;
    root["profiles"] = profiles;
    return Bytes(root);
}

// Every key the format does not know, every key missing and every value of the wrong type is
// refused with the key named: a profile that lost its points would otherwise be deleted.
TEST(SettingsFile, UnknownMissingAndMistypedKeysAreRefusedByName) {
    const QJsonObject good = Root(Sample(StationModel::Ri7640));
    const auto edited = [&good](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = good;
        edit(o);
        return Bytes(o);
    };
    // Takes a QJsonValue and not an object, so that a case can also put a bare number where an
    // entry belongs.
    const auto firstValue = [&edited](const QJsonValue& entry) {
        return edited([&](QJsonObject& o) {
            QJsonArray a = o["values"].toArray();
            a[0] = entry;
            o["values"] = a;
        });
    };
    // Replaces only the first of the two points; messages count points from 1, so the refusal
    // speaks of "point 1".
    const auto firstPoint = [](const QJsonValue& point) {
        return WithProfile2([&](QJsonObject& p) {
            QJsonArray points = p["points"].toArray();
            points[0] = point;
            p["points"] = points;
        });
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        // The whole message, compared for equality, unlike the test above that looks at its start.
        QString message;
    };
    // A misspelt key leaves the file with one key unknown and one missing. The expected messages
    // fix which is told first: the unknown one, so the user sees "point" or "temp" as typed.
    const Case cases[] = {
        {"points misspelt", WithProfile2([](QJsonObject& p) { p["point"] = p.take("points"); }),
         "profile 2: unknown key \"point\""},
        {"points missing", WithProfile2([](QJsonObject& p) { p.remove("points"); }),
         "profile 2: \"points\" is missing"},
        {"points null", WithProfile2([](QJsonObject& p) { p["points"] = QJsonValue::Null; }),
         "profile 2: \"points\" must be a list, not null"},
        {"points text", WithProfile2([](QJsonObject& p) { p["points"] = ""; }),
         "profile 2: \"points\" must be a list, not \"\""},
        {"profile not an object", edited([](QJsonObject& o) {
             // An entry that is no object has no number to be named by, so the message falls back
             // on its place in the list: p[4] is entry 5.
             QJsonArray p = o["profiles"].toArray();
             p[4] = 5;
             o["profiles"] = p;
         }),
         "\"profiles\" entry 5: must be an object, not a number"},
        {"point key misspelt", firstPoint(QJsonObject{{"time", 30}, {"temp", 302}, {"air", 40}}),
         "profile 2, point 1: unknown key \"temp\""},
        {"point key missing", firstPoint(QJsonObject{{"time", 30}, {"tempe", 302}}),
         "profile 2, point 1: \"air\" is missing"},
        {"point value text", firstPoint(QJsonObject{{"time", "30"}, {"tempe", 302}, {"air", 40}}),
         "profile 2, point 1: \"time\" must be a whole number, not \"30\""},
        {"unknown key", edited([](QJsonObject& o) { o["colour"] = "red"; }),
         "unknown key \"colour\""},
        {"key missing", edited([](QJsonObject& o) { o.remove("serialNumber"); }),
         "\"serialNumber\" is missing"},
        {"model missing", edited([](QJsonObject& o) { o.remove("model"); }),
         "\"model\" is missing"},
        {"address text", edited([](QJsonObject& o) { o["address"] = "7"; }),
         "\"address\" must be a whole number, not \"7\""},
        {"address too big", edited([](QJsonObject& o) { o["address"] = 256; }),
         "\"address\" must be 0..255, not 256"},
        {"serial number", edited([](QJsonObject& o) { o["serialNumber"] = 42; }),
         "\"serialNumber\" must be a text, not 42"},
        {"time", edited([](QJsonObject& o) { o["time"] = "yesterday"; }),
         "\"time\" must be a date and time as 2026-03-04T05:06:07, not \"yesterday\""},
        {"unit number", edited([](QJsonObject& o) { o["unit"] = 0; }),
         "\"unit\" must be a text, not 0"},
        {"values object", edited([](QJsonObject& o) { o["values"] = QJsonObject(); }),
         "\"values\" must be a list, not an object"},
        {"value entry", firstValue(QJsonValue(3)),
         "\"values\" entry 1: must be an object, not a number"},
        {"value key", firstValue(QJsonObject{{"name", "TempeOffset"}, {"value", 1}, {"unit", "C"}}),
         "setting \"TempeOffset\": unknown key \"unit\""},
        {"value name missing", firstValue(QJsonObject{{"value", 1}}),
         "\"values\" entry 1: \"name\" is missing"},
        {"value name number", firstValue(QJsonObject{{"name", 1}, {"value", 1}}),
         "\"values\" entry 1: \"name\" must be a text, not 1"},
        {"value null",
         firstValue(QJsonObject{{"name", "TempeOffset"}, {"value", QJsonValue::Null}}),
         "setting \"TempeOffset\" is not a whole number: null"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SettingsFromJson(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// Files are written to the second; one given to the millisecond reads back as it is saved.
TEST(SettingsFile, TheTimeIsReadToTheSecond) {
    // The .678 is dropped, not rounded up to 6 seconds. If it were kept in memory, saving and
    // reading again would give a different time from the one first read.
    QJsonObject root = Root(Sample(StationModel::Ro3310));
    root["time"] = "2026-01-02T03:04:05.678";
    QString error;
    const auto s = SettingsFromJson(Bytes(root), &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->time, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const auto back = SettingsFromJson(SettingsToJson(*s), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->time, s->time);
}

// Only an explicit empty list empties a profile.
TEST(SettingsFile, AnEmptyPointsListIsAnEmptyProfile) {
    // The counterpart of the "points missing" and "points null" cases above, which are refused:
    // here the list is there and holds nothing.
    QString error;
    const auto s =
        SettingsFromJson(WithProfile2([](QJsonObject& p) { p["points"] = QJsonArray(); }), &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->profiles[1].number, 2);
    EXPECT_TRUE(s->profiles[1].points.empty());
}

TEST(SettingsPlan, The7640PlanFollowsThePagesSequencesAndSavesToFlashLast) {
    StationSettings s = Sample(StationModel::Ri7640);
    // The order here is that of the names in the file, while the plan has its own. For the
    // shortcuts it joins six settings into one command: air 70, 60, 50, then tempe 500, 400, 300,
    // each from shortcut 3 down to 1, giving "CB3706050500400300".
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
    // The limits go out as upper then lower, "800" and "250" after "CC3", and the offset keeps its
    // sign in "C63-05".
    EXPECT_EQ(plan.commands.mid(0, 10),
              (QStringList{"C33", "C33", "C440", "C411", "C431", "C421", "CC3800250", "C63-05",
                           "CA3000", "CB3706050500400300"}));
    EXPECT_EQ(plan.commands.mid(10, 3), (QStringList{"C33", "C33", "C441"}));
    // Ten commands up to the shortcuts, three to enter profile mode, 25 profiles and six to close
    // make 44. The profiles therefore fill indexes 13 to 37 and the closing starts at 38.
    EXPECT_EQ(plan.commands.count(), 10 + 3 + 25 + 6);
    // Profile 01 with 0 points still sends its full length: 72 zeros, eight digits for each of the
    // nine points a profile may have. The next command starts with 02 and the count 2.
    EXPECT_EQ(plan.commands[13], "CE1010" + QString(72, '0'));
    EXPECT_TRUE(plan.commands[14].startsWith("CE1022")) << plan.commands[14].toStdString();
    // The lock, "C831" for TempeLock 1, comes after profile mode is off and before both saves.
    EXPECT_EQ(plan.commands.mid(38), (QStringList{"C33", "C33", "C440", "C831", "CF2", "CF1"}));
}

}  // namespace

namespace {

// A saved file edited by hand so that one key comes twice: QJsonDocument alone would keep the
// last one. Each is refused, naming the key, where it is and its line.
TEST(SettingsFile, RepeatedKeysAtAnyLevelAreRefusedByNameAndPlace) {
    const QByteArray saved = SettingsToJson(Sample(StationModel::Ri7640));
    // Finds the nth occurrence and counts the line breaks before it, so lines are numbered from 1.
    // Starting at -1 makes the first search begin at position 0.
    const auto lineOf = [](const QByteArray& text, const QByteArray& what, int nth) {
        qsizetype at = -1;
        for (int i = 0; i < nth; ++i) {
            at = text.indexOf(what, at + 1);
        }
        return static_cast<int>(text.left(at).count('\n')) + 1;
    };
    struct Case {
        const char* what;
        QByteArray from;
        QByteArray to;
        QString key;
        QString place;
        QByteArray second;  // the repeated key as written, to find its line
        int nth;
    };
    // The line reported is that of the second occurrence in the text. QJsonObject writes its keys
    // sorted, so the file's own "model" follows "format" and the inserted one, and is the second.
    // The escaped spelling does not match the plain search text, hence 1 there. For "points" the
    // list of profile 1 is the first match, so profile 2's own list is the second.
    const Case cases[] = {
        {"top", "\"format\":", "\"model\": \"3480\",\n    \"format\":", "model", "the top level",
         "\"model\"", 2},
        {"top, escaped", "\"format\":", "\"\\u006dodel\": \"3480\",\n    \"format\":", "model",
         "the top level", "\"model\"", 1},  // the escaped one comes first
        {"value", "\"name\": \"TempeOffset\",", "\"name\": \"TempeOffset\", \"value\": -33,",
         "value", "values[0]", "\"value\": 1\n", 1},
        {"name", "\"name\": \"TimingWork\",", "\"name\": \"TimingWork\", \"name\": \"Lower\",",
         "name", "values[1]", "\"name\": \"Lower\"", 1},
        {"profile", "\"number\": 2,", "\"number\": 2, \"points\": [],", "points", "profiles[1]",
         "\"points\": [\n", 2},
        {"point", "\"air\": 40,", "\"air\": 40, \"air\": 99,", "air", "profiles[1].points[0]",
         "\"air\": 99", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = saved;
        const qsizetype at = bytes.indexOf(c.from);
        // If the saved layout changes and the text is no longer found, the case stops here and
        // does not test an unedited file.
        ASSERT_GE(at, 0);
        bytes.replace(at, c.from.size(), c.to);
        QString error;
        EXPECT_FALSE(SettingsFromJson(bytes, &error).has_value());
        // Searched in the edited bytes, because the "top" cases add a line and move everything
        // below it.
        const int line = lineOf(bytes, c.second, c.nth);
        EXPECT_EQ(
            error,
            QStringLiteral("key \"%1\" given twice in %2 (line %3)").arg(c.key, c.place).arg(line));
    }
    // The same key in different objects is no repetition.
    QString error;
    // The unedited file has "name" and "value" in every entry of "values", so the check must start
    // afresh with each object.
    EXPECT_TRUE(SettingsFromJson(saved, &error).has_value()) << error.toStdString();
}

}  // namespace
