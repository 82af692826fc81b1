/*
 * Runs whole reads and applies against simulated stations and checks the reports, the state left
 * in the stations and the exact requests sent. A typical test reads a station through ReadOne(),
 * passes the settings through the file format with ThroughFile(), changes the station or arms a
 * fault, and then calls Apply(). The run moves on only while the rig's event loop is turned, which
 * those two helpers do until it ends. Hooks and callbacks are set after the first read, so that
 * they see the apply alone; request counts taken at that point separate the two in the log. A hook
 * runs on the link worker's thread.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "qt_printers.h"
#include "settings_file.h"
#include "settings_plan.h"
#include "settings_rig.h"

namespace {

// Keeps the order of the report's rows, so tests that compare whole lists also fix that order.
QStringList Differing(const StationReport& report) {
    QStringList names;
    for (const CompareRow& row : report.rows) {
        if (row.differs) {
            names << row.name;
        }
    }
    return names;
}

// Without a file the run only reads and ends as Read; with one it also compares and can end as
// Different.
StationReport ReadOne(SettingsRig& rig, StationModel model, int address,
                      std::optional<StationSettings> file = std::nullopt) {
    QString error;
    EXPECT_TRUE(rig.run.StartRead(model, address, std::move(file), &error)) << error.toStdString();
    EXPECT_TRUE(rig.Finish());
    EXPECT_EQ(rig.run.Reports().size(), 1u);
    // The size check above records a failure but does not stop, so an empty list must not reach
    // front().
    return rig.run.Reports().empty() ? StationReport{} : rig.run.Reports().front();
}

// Both ends of the address range are included: 1 to 3 gives three reports. The reports are
// returned as a copy.
std::vector<StationReport> Apply(SettingsRig& rig, const StationSettings& file, StationModel model,
                                 int first, int last) {
    QString error;
    EXPECT_TRUE(rig.run.StartApply(file, model, first, last, &error)) << error.toStdString();
    EXPECT_TRUE(rig.Finish());
    return rig.run.Reports();
}

// Saved through the file, as a user would keep it.
StationSettings ThroughFile(const StationSettings& settings) {
    // On failure the test is marked failed and goes on with empty settings, as a helper that
    // returns a value cannot use ASSERT.
    QString error;
    const auto back = SettingsFromJson(SettingsToJson(settings), &error);
    EXPECT_TRUE(back.has_value()) << error.toStdString();
    return back.value_or(StationSettings{});
}

TEST(SettingsRun, A3480IsSavedComparedAndPutBack) {
    SettingsRig rig(3480, {4});
    // A reference to the simulator's own state, not a copy: assignments below change the station,
    // and the checks after the apply see what the writes did to it.
    SimStationState& s = rig.Station(4);
    s.channels[0].offset = -5;
    s.channels[0].shutdownDelay = 45;
    s.channels[0].standbyTemp = 250;
    s.channels[0].standbyDelay = 7;
    s.channels[0].shortcutTemp = {210, 320, 410};
    s.channels[0].lower = 180;
    s.channels[0].upper = 450;
    s.channels[1].offset = 12;
    s.channels[1].upper = 420;
    s.channels[1].locked = true;
    s.language = 0;
    // The setting has the opposite sense to this flag: tone off is saved as "Keypad Tone" 0.
    s.keypadToneOff = true;

    const StationReport saved = ReadOne(rig, StationModel::Da3480, 4);
    ASSERT_EQ(saved.outcome, StationOutcome::Read) << saved.detail.toStdString();
    const StationSettings file = ThroughFile(saved.settings);
    EXPECT_EQ(file.address, 4);
    // The time in the file is the one the run's clock gives, which is fixed in the rig and can
    // therefore be compared exactly.
    EXPECT_EQ(file.time, rig.clock.Now());
    const std::vector<std::pair<QString, int>> expected = {{"Channel1 TempeOffset", -5},
                                                           {"Channel1 ShutdownDelay", 45},
                                                           {"Channel1 StandbyTempe", 250},
                                                           {"Channel1 StandbyDelay", 7},
                                                           {"Channel1 TempeShortCut 1", 210},
                                                           {"Channel1 TempeShortCut 3", 410},
                                                           {"Channel1 LL", 180},
                                                           {"Channel1 UL", 450},
                                                           {"Channel2 TempeOffset", 12},
                                                           {"Channel2 UL", 420},
                                                           {"langue", 0},
                                                           {"Keypad Tone", 0}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(file.ValueOf(name), value) << name.toStdString();
    }

    // Four settings are moved away from the file, in both channels and in the part shared by them.
    // The comparison must name just these four, and the apply must bring them back.
    s.channels[0].offset = 3;
    s.channels[1].upper = 400;
    s.channels[1].locked = false;
    s.language = 1;
    const StationReport compared = ReadOne(rig, StationModel::Da3480, 4, file);
    EXPECT_EQ(compared.outcome, StationOutcome::Different);
    EXPECT_EQ(Differing(compared),
              (QStringList{"Channel1 TempeOffset", "Channel2 UL", "Channel2 Lock", "langue"}));
    // The file's value is given first and the station's second.
    EXPECT_TRUE(compared.detail.contains("Channel1 TempeOffset: file -5, station 3"))
        << compared.detail.toStdString();

    const auto applied = Apply(rig, file, StationModel::Da3480, 4, 4);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].outcome, StationOutcome::Written) << applied[0].detail.toStdString();
    EXPECT_EQ(s.channels[0].offset, -5);
    EXPECT_EQ(s.channels[1].upper, 420);
    EXPECT_TRUE(s.channels[1].locked);
    // Only channel 2 was locked, so putting its lock back must not lock channel 1 as well.
    EXPECT_FALSE(s.channels[0].locked);
    EXPECT_EQ(s.language, 0);
    EXPECT_TRUE(s.keypadToneOff);
}

TEST(SettingsRun, A7640InFahrenheitGetsItsUnitValuesAndProfilesBack) {
    SettingsRig rig(7640, {0});
    SimStationState& s = rig.Station(0);
    SimChannel& hot = s.channels[kSimHotAir];
    hot.offset = 8;
    // These temperatures are set while the station still works in Celsius; the later SetUnit()
    // converts them.
    hot.shortcutTemp = {150, 250, 350};
    hot.shortcutAir = {30, 40, 60};
    hot.lower = 120;
    hot.upper = 420;
    hot.locked = true;
    s.workTime = 120;
    s.language = 0;
    s.profiles[2].count = 2;
    s.profiles[2].points[0] = {30, 150, 40};
    s.profiles[2].points[1] = {60, 220, 60};
    // The count decides how many points a profile has, so with 0 this one must be read as empty.
    s.profiles[4].count = 0;
    // Comes after the values so that they are converted: 150 C becomes 302 F and 220 C becomes 428
    // F, the numbers expected in the profile text below.
    rig.bus.WithStation(0, [](SimStation& st) { st.SetUnit(kSimFahrenheit); });

    const StationReport saved = ReadOne(rig, StationModel::Ri7640, 0);
    ASSERT_EQ(saved.outcome, StationOutcome::Read) << saved.detail.toStdString();
    const StationSettings file = ThroughFile(saved.settings);
    EXPECT_EQ(file.unit, kUnitFahrenheit);
    EXPECT_EQ(file.ValueOf("TimingWork"), 120);
    EXPECT_EQ(file.ValueOf("ShortCut 3 Air"), 60);
    EXPECT_EQ(file.ValueOf("TempeLock"), 1);
    ASSERT_EQ(file.profiles.size(), 25u);
    EXPECT_EQ(ProfileText(file.profiles[2]), "2 points: 30 s 302 40 %, 60 s 428 60 %");
    EXPECT_TRUE(file.profiles[4].points.empty());

    // Back in Celsius the station holds the same temperatures as different numbers. Lower is 120
    // now and 248 in the file, so it differs although nobody changed it.
    rig.bus.WithStation(0, [](SimStation& st) { st.SetUnit(kSimCelsius); });
    // Array indexes start at 0 and names at 1: index 1 is "ShortCut 2 Air", and profiles[4] below
    // is "Profile 05".
    s.channels[kSimHotAir].shortcutAir[1] = 90;
    s.channels[kSimHotAir].locked = false;
    s.profiles[2].points[1].air = 99;
    // The reverse of a lost profile: the file has none here and the station has one, so the apply
    // must delete it.
    s.profiles[4].count = 1;
    s.profiles[4].points[0] = {10, 200, 50};
    const StationReport compared = ReadOne(rig, StationModel::Ri7640, 0, file);
    EXPECT_EQ(compared.outcome, StationOutcome::Different);
    const QStringList differing = Differing(compared);
    // Looked up one by one and not as a full list, because the change of unit makes other
    // temperature rows differ too.
    for (const char* name :
         {"Unit", "Lower", "ShortCut 2 Air", "TempeLock", "Profile 03", "Profile 05"}) {
        EXPECT_TRUE(differing.contains(name)) << name;
    }
    // A time has no unit to convert, so it must stay equal across the change.
    EXPECT_FALSE(differing.contains("TimingWork"));
    EXPECT_FALSE(differing.contains("Profile 10"));  // empty in either unit

    const auto applied = Apply(rig, file, StationModel::Ri7640, 0, 0);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].outcome, StationOutcome::Written) << applied[0].detail.toStdString();
    // The file's numbers are Fahrenheit, so they only mean the right temperatures if the station
    // is brought back to that unit too.
    EXPECT_EQ(s.unit, kSimFahrenheit);
    EXPECT_EQ(s.channels[kSimHotAir].shortcutAir[1], 40);
    EXPECT_TRUE(s.channels[kSimHotAir].locked);
    EXPECT_EQ(s.profiles[4].count, 0);
    EXPECT_EQ(s.profiles[2].points[1].air, 60);
}

// One station that does not answer must not hold up those after it: station 2 is passed over and
// station 3 is still written.
TEST(SettingsRun, ABusWithASilentStationGetsTwoMatchingAndOneSkipped) {
    SettingsRig rig(3420, {1, 2, 3});
    rig.Station(1).channels[0].offset = 9;
    rig.Station(1).channels[0].standbyTemp = 260;
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Di3420, 1).settings);
    // Given without a count, the fault lasts beyond one reply, so it spoils the first read and its
    // retry alike.
    rig.bus.WithStation(2, [](SimStation& st) { st.SetFault({SimFaultKind::NoReply}); });

    std::vector<SettingsProgress> progress;
    // The four callbacks are given by position; the first is the progress and the others are left
    // empty.
    rig.run.SetCallbacks({[&](const SettingsProgress& p) { progress.push_back(p); }, {}, {}, {}});
    const auto reports = Apply(rig, file, StationModel::Di3420, 1, 3);

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Written) << reports[0].detail.toStdString();
    EXPECT_EQ(reports[1].outcome, StationOutcome::NoAnswer);
    EXPECT_EQ(reports[1].address, 2);
    EXPECT_EQ(reports[2].outcome, StationOutcome::Written) << reports[2].detail.toStdString();
    // NoAnswer counts as skipped and not as failed, because the station was never written to.
    EXPECT_EQ(ApplySummaryText(reports), "2 written, 0 with differences, 0 failed, 1 skipped");
    // Only the first read, and its one retry, reached the silent station; nothing was written.
    EXPECT_EQ(rig.transport.SentTo(2), (std::vector<std::string>{"C1A", "C1A"}));
    rig.bus.WithStation(2, [](SimStation& st) { st.ClearFault(); });
    EXPECT_EQ(rig.Station(2).channels[0].offset, 0);
    EXPECT_EQ(rig.Station(3).channels[0].offset, 9);
    EXPECT_EQ(rig.Station(3).channels[0].standbyTemp, 260);
    ASSERT_FALSE(progress.empty());
    // The station index starts at 0, so the last of three is 2.
    EXPECT_EQ(progress.back().stationIndex, 2);
    EXPECT_EQ(progress.back().stationCount, 3);
}

// A stop request lets the station in hand finish completely. It comes during the reads or writes
// of station 0, which still ends as Written, and nothing at all goes to stations 1 and 2.
TEST(SettingsRun, AStopEndsTheRunBeforeTheNextStation) {
    SettingsRig rig(3310, {0, 1, 2});
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Ro3310, 0).settings);
    rig.run.SetCallbacks({[&](const SettingsProgress& p) {
                              if (p.stationIndex == 0 && p.step == 3) {
                                  rig.run.RequestStop();
                              }
                          },
                          {},
                          {},
                          {}});
    const auto reports = Apply(rig, file, StationModel::Ro3310, 0, 2);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Written);
    EXPECT_EQ(reports[1].outcome, StationOutcome::Stopped);
    EXPECT_EQ(reports[2].outcome, StationOutcome::Stopped);
    EXPECT_TRUE(rig.transport.SentTo(1).empty());
    EXPECT_TRUE(rig.transport.SentTo(2).empty());
}

// Each file is refused before a single byte goes out.
TEST(SettingsRun, FilesThatCannotBeWrittenAreRefusedWithNothingSent) {
    // Two rigs, because a rig has stations of one model only and the first case needs a file from
    // a different one.
    SettingsRig hotAir(7640, {0});
    const StationSettings file7640 = ThroughFile(ReadOne(hotAir, StationModel::Ri7640, 0).settings);
    SettingsRig rig(3480, {0});
    const StationSettings file3480 = ThroughFile(ReadOne(rig, StationModel::Da3480, 0).settings);
    // Taken after the read that made the file; the same number at the end proves that no refused
    // start sent anything.
    const size_t sentBefore = rig.transport.Sent().size();

    // Takes the settings by value and returns the changed copy, so the calls can be nested to
    // change two settings, as the crossed limits do. A name that is not found changes nothing.
    const auto with = [](StationSettings s, const QString& name, int value) {
        for (SettingValue& v : s.values) {
            if (v.name == name) {
                v.value = value;
            }
        }
        return s;
    };
    struct Case {
        const char* what;
        StationSettings file;
        StationModel model;
        QString message;
    };
    // Each value is wrong in one way only. 51 and 121 lie just past the limits of 50 and 120, and
    // 100 is below both 150 C and 302 F. The crossed limits 400 and 300 are each allowed alone and
    // fail only as a pair.
    const Case cases[] = {
        {"another model", file7640, StationModel::Da3480,
         "the settings file is for a 7640, the station is a 3480"},
        {"upper limit", with(file3480, "Channel2 UL", 999), StationModel::Da3480,
         "Channel2 UL: input error [150-480C]or [302-896F]"},
        {"offset", with(file3480, "Channel1 TempeOffset", 51), StationModel::Da3480,
         "Channel1 TempeOffset: input error[-50 50]"},
        {"shortcut", with(file3480, "Channel1 TempeShortCut 2", 100), StationModel::Da3480,
         "Channel1 TempeShortCut 2: input error [150-480C]or [302-896F]"},
        {"delay", with(file3480, "Channel2 StandbyDelay", 121), StationModel::Da3480,
         "Channel2 StandbyDelay: input error [000-120min]"},
        {"language", with(file3480, "langue", 2), StationModel::Da3480,
         "langue: must be 0 or 1, not 2"},
        {"limits crossed", with(with(file3480, "Channel1 LL", 400), "Channel1 UL", 300),
         StationModel::Da3480, "Channel1 UL: make sure Lower<Uppser"},
    };
    for (const Case& c : cases) {
        QString error;
        // The range 0 to 5 names stations that do not exist; the refusal must come before any of
        // them is asked.
        EXPECT_FALSE(rig.run.StartApply(c.file, c.model, 0, 5, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_FALSE(rig.run.IsRunning()) << c.what;
    }
    QString error;
    // A read that is to be compared with a file checks the model just as an apply does.
    EXPECT_FALSE(rig.run.StartRead(StationModel::Da3480, 0, file7640, &error));
    EXPECT_EQ(error, "the settings file is for a 7640, the station is a 3480");
    EXPECT_EQ(rig.transport.Sent().size(), sentBefore);

    StationSettings badProfile = file7640;
    // Profile 04 gets one point whose air of 10 is below the 25 allowed.
    badProfile.profiles[3].points = {{30, 200, 10}};
    EXPECT_FALSE(hotAir.run.StartApply(badProfile, StationModel::Ri7640, 0, 0, &error));
    EXPECT_EQ(error, "Profile 04: input error [25-99]");
}

// The write commands a 3420 file gives, in the order sent.
QStringList WritesOf(const StationSettings& file) {
    // Expected commands come from the same plan the run uses, so the tests here check order and
    // progress; the exact digits are checked in the plan test.
    return BuildWritePlan(file, file.model).commands;
}

// A station that fails half-way is not "skipped": the report says how far the writes came and
// which commands the station took.
TEST(SettingsRun, AStationThatFailsHalfWayIsReportedWithTheCommandsItAccepted) {
    struct Case {
        const char* what;
        SimFault fault;
        // What must follow the failed command in the report's detail.
        QString why;
        bool reportHeldInKernel = false;
    };
    const Case cases[] = {
        {"refused", {SimFaultKind::Refuse, 1}, " refused: "},
        {"no reply", {SimFaultKind::NoReply, 1}, ": read fail: timeout. check connect or address;"},
        {"no reply, its USB report still in the kernel",
         {SimFaultKind::NoReply, 1},
         ": read fail: timeout. check connect or address; the report may still reach the station;",
         true},
    };
    for (const Case& c : cases) {
        SettingsRig rig(3420, {1, 2});
        const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Di3420, 1).settings);
        const QStringList writes = WritesOf(file);
        // The indexes and the text "5 of 9" below depend on this count, so a changed plan stops
        // the test here with a clear message.
        ASSERT_EQ(writes.size(), 9);
        ASSERT_TRUE(writes[5].startsWith("C71")) << writes[5].toStdString();
        // The hook sees a request before the bus does, so a fault set here already hits this very
        // command. With a count of 1 it is used up by it, and the next station works normally.
        rig.transport.SetHook([&rig, &c](int address, const std::string& text) {
            // The address is checked as well, because station 2 gets the same command from the
            // same file. rfind() at position 0 tests for a prefix.
            if (address == 1 && text.rfind("C71", 0) == 0) {
                rig.bus.WithStation(1, [&](SimStation& s) { s.SetFault(c.fault); });
                rig.transport.SetMayStillArrive(c.reportHeldInKernel);
            } else {
                // Lowered again with the next request, so that the note about a report still on
                // its way belongs to the one timeout.
                rig.transport.SetMayStillArrive(false);
            }
        });
        const auto reports = Apply(rig, file, StationModel::Di3420, 1, 2);
        ASSERT_EQ(reports.size(), 2u) << c.what;
        const StationReport& failed = reports[0];
        EXPECT_EQ(failed.outcome, StationOutcome::Failed) << c.what;
        // writes[5] is the sixth command; the five before it, indexes 0 to 4, were taken.
        EXPECT_EQ(ResultText(failed), "failed after 5 of 9 commands") << c.what;
        EXPECT_EQ(failed.accepted, writes.mid(0, 5)) << c.what;
        // The detail opens with the command that failed and why, and closes with the list of those
        // accepted.
        EXPECT_TRUE(failed.detail.startsWith(writes[5] + c.why)) << failed.detail.toStdString();
        EXPECT_TRUE(failed.detail.endsWith("; accepted: " + writes.mid(0, 5).join(", ")))
            << failed.detail.toStdString();
        // A failure at one station does not end the run for the next.
        EXPECT_EQ(reports[1].outcome, StationOutcome::Written) << reports[1].detail.toStdString();
        EXPECT_EQ(ApplySummaryText(reports), "1 written, 0 with differences, 1 failed, 0 skipped")
            << c.what;
    }
}

// The echo of a parameter command is what the station stored: one that differs from what was
// sent is a difference, even when the read-back happens to agree.
TEST(SettingsRun, AnEchoOtherThanTheValuesSentIsADifference) {
    SettingsRig rig(3420, {0});
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Di3420, 0).settings);
    const QStringList writes = WritesOf(file);
    const QString limits = writes[3];
    ASSERT_TRUE(limits.startsWith("CC1")) << limits.toStdString();
    // Only the reply is changed on its way to the run. The station stores what was sent, so the
    // read-back agrees and the echo is the only sign of a difference.
    rig.replies.edit = [&limits](const QString& command, std::vector<uint8_t>& payload) {
        // The sum is 12, the index of the last digit, so the payload needs at least 13 bytes.
        // Shorter replies are left alone.
        constexpr size_t kLastDigit = 2 + 5 + 5;  // address, 'P', group to tool, six digits
        if (command == limits && payload.size() > kLastDigit) {
            // A 9 becomes 8 and everything else becomes 9, so the byte always changes when the
            // digit is replaced and is still a digit.
            payload[kLastDigit] = payload[kLastDigit] == '9' ? '8' : '9';
        }
    };
    const auto reports = Apply(rig, file, StationModel::Di3420, 0, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Different);
    // Exactly one row: the settings read back match the file and add none of their own.
    EXPECT_EQ(Differing(reports[0]), QStringList{"reply to " + limits});
    // mid(3) drops "CC1" and leaves the six digits, which is the part compared with the echo.
    EXPECT_TRUE(reports[0].detail.startsWith("reply to " + limits + ": file " + limits.mid(3) +
                                             ", station "))
        << reports[0].detail.toStdString();
    EXPECT_EQ(ApplySummaryText(reports), "0 written, 1 with differences, 0 failed, 0 skipped");
}

// Apply on a 7640 reads the station first, then follows the pages: the hot air off twice and
// profile mode off before the parameters, on before the profiles, off again before the lock and
// the saves to flash.
TEST(SettingsRun, A7640ApplySendsThePagesSequencesFirst) {
    SettingsRig rig(7640, {0});
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Ri7640, 0).settings);
    // The station has already been read once for the file; the requests up to here are skipped
    // when the apply is looked at.
    const size_t before = rig.transport.SentTo(0).size();
    const auto reports = Apply(rig, file, StationModel::Ri7640, 0, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Written) << reports[0].detail.toStdString();

    const std::vector<std::string> all = rig.transport.SentTo(0);
    QStringList sent;
    for (size_t i = before; i < all.size(); ++i) {
        sent << QString::fromStdString(all[i]);
    }
    const QStringList reads = SettingsReadPlan(StationModel::Ri7640);
    const int r = static_cast<int>(reads.size());
    // Guards the fixed indexes below. An apply sends the reads, the 44 writes and the reads again.
    ASSERT_GE(sent.size(), 2 * r + 44);
    EXPECT_EQ(sent.mid(0, r), reads);
    const QStringList head{"C33", "C33", "C440", "C410", "C431", "C420"};
    EXPECT_EQ(sent.mid(r, 6), head);
    // The first six writes are compared whole and these by their prefix, since their digits come
    // from the station's values.
    EXPECT_TRUE(sent[r + 6].startsWith("CC3")) << sent[r + 6].toStdString();
    EXPECT_TRUE(sent[r + 9].startsWith("CB3")) << sent[r + 9].toStdString();
    EXPECT_EQ(sent.mid(r + 10, 3), (QStringList{"C33", "C33", "C441"}));
    // Profile 1 is at r + 13 and profile 25 at r + 37, right before the closing at r + 38.
    for (int n = 1; n <= 25; ++n) {
        EXPECT_TRUE(sent[r + 12 + n].startsWith(QString::asprintf("CE1%02d", n)))
            << sent[r + 12 + n].toStdString();
    }
    EXPECT_EQ(sent.mid(r + 38, 6), (QStringList{"C33", "C33", "C440", "C830", "CF2", "CF1"}));
    EXPECT_EQ(sent.mid(r + 44), reads);  // the read-back
    // Counts the writes only, not the reads before and after them.
    EXPECT_EQ(reports[0].commandCount, 44);
}

// Interrupted, the run finishes the command under way and stops there.
TEST(SettingsRun, AnInterruptStopsAfterTheCommandUnderWay) {
    SettingsRig rig(3310, {0, 1, 2});
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Ro3310, 0).settings);
    const QStringList writes = WritesOf(file);
    const int reads = static_cast<int>(SettingsReadPlan(StationModel::Ro3310).size());
    // Steps count from 0 through the reads and then the writes, so reads + 2 is the third write.
    // That one is completed, which gives three accepted commands. The station index is checked so
    // that station 0 is written in full first.
    rig.run.SetCallbacks({[&](const SettingsProgress& p) {
                              if (p.stationIndex == 1 && p.step == reads + 2) {
                                  rig.run.Interrupt();
                              }
                          },
                          {},
                          {},
                          [](const StationSettings& current, QString* text) {
                              *text = QStringLiteral("backup-%1.json").arg(current.address);
                              // True means the backup was kept, and the text is then taken as its
                              // path. In tests that leave this callback empty, the apply writes
                              // without a backup.
                              return true;
                          }});
    const auto reports = Apply(rig, file, StationModel::Ro3310, 0, 2);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Written);
    EXPECT_EQ(reports[1].outcome, StationOutcome::Interrupted);
    EXPECT_EQ(ResultText(reports[1]),
              QStringLiteral("interrupted after 3 of %1 commands").arg(writes.size()));
    EXPECT_EQ(reports[1].accepted, writes.mid(0, 3));
    // The reads and three writes.
    EXPECT_EQ(rig.transport.SentTo(1).size(), static_cast<size_t>(reads + 3));
    EXPECT_EQ(reports[1].backupPath, "backup-1.json");
    // Nothing of station 1's apply is told of the station never reached.
    EXPECT_EQ(reports[2].outcome, StationOutcome::Stopped);
    // Stopped covers a station not yet begun, while Interrupted is for one with writes already
    // under way; the summary counts them apart.
    EXPECT_EQ(ResultText(reports[2]), "not reached, stopped");
    EXPECT_TRUE(reports[2].backupPath.isEmpty()) << reports[2].backupPath.toStdString();
    EXPECT_TRUE(reports[2].accepted.isEmpty());
    EXPECT_TRUE(rig.transport.SentTo(2).empty());
    EXPECT_EQ(ApplySummaryText(reports),
              "1 written, 0 with differences, 0 failed, 0 skipped, 1 interrupted, 1 not reached");
}

}  // namespace

namespace {

// How a 7640 apply is broken at one of its write commands.
enum class ApplyFault { Refused, NoReply, Interrupted };

const char* FaultName(ApplyFault fault) {
    switch (fault) {
        case ApplyFault::Refused:
            return "refused";
        case ApplyFault::NoReply:
            return "no reply";
        case ApplyFault::Interrupted:
            return "interrupted";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new fault has no name.
    return "";
}

// A 7640 that starts in profile mode (a user's own run) gets the apply broken at write `at`.
// Whatever the step, it must end out of profile mode, with only "C33", "C440" sent after the
// fault when the plan's own closing had not been taken, and the report must say so.
TEST(SettingsRun, A7640ApplyBrokenAtAnyWriteEndsOutOfProfileMode) {
    // A separate rig supplies the file, so the stations that are broken below start without
    // earlier requests in their log.
    SettingsRig source(7640, {0});
    const StationSettings file = ThroughFile(ReadOne(source, StationModel::Ri7640, 0).settings);
    const QStringList writes = WritesOf(file);
    ASSERT_EQ(writes.size(), 44);
    // The last one, because "C440" comes twice: at index 2 before the parameters and at 40 after
    // the profiles. Only the second leaves profile mode for good.
    const int closing = static_cast<int>(writes.lastIndexOf("C440"));
    ASSERT_EQ(closing, 40);
    const int reads = static_cast<int>(SettingsReadPlan(StationModel::Ri7640).size());

    for (const ApplyFault fault :
         {ApplyFault::Refused, ApplyFault::NoReply, ApplyFault::Interrupted}) {
        // Three faults at 44 writes make 132 applies. Each gets a new rig, since a broken one
        // leaves its station changed.
        for (int at = 0; at < writes.size(); ++at) {
            SCOPED_TRACE(std::string(FaultName(fault)) + " at write " + std::to_string(at) + " " +
                         writes[at].left(6).toStdString());
            SettingsRig rig(7640, {0});
            // The very first writes may fail before the plan has left profile mode, so even then
            // the closing pair is needed.
            rig.Station(0).profileMode = true;
            if (fault == ApplyFault::Interrupted) {
                rig.run.SetCallbacks({[&](const SettingsProgress& p) {
                                          // The interrupt comes while write `at` is under way, so
                                          // that write is still taken. With the other two faults
                                          // it is not, and the checks below differ by one for that
                                          // reason.
                                          if (p.step == reads + at) {
                                              rig.run.Interrupt();
                                          }
                                      },
                                      {},
                                      {},
                                      {}});
            } else {
                // Owned by the hook, which runs on the link worker's thread and is copied
                // for each request.
                const SimFault simFault = fault == ApplyFault::Refused
                                              ? SimFault{SimFaultKind::Refuse, 1}
                                              : SimFault{SimFaultKind::NoReply, 1};
                // The count is shared between the copies of the hook; one held by value would
                // start again at 0 with each request.
                auto sent = std::make_shared<int>(0);
                rig.transport.SetHook([&rig, simFault, reads, at, sent](int, const std::string&) {
                    // The count is 1 at the first request, so write `at` is number reads + at + 1.
                    // With `at` 0 that is the first request after the reads.
                    if (++*sent == reads + at + 1) {
                        // The fault spoils one reply only, so the closing pair sent afterwards
                        // gets through.
                        rig.bus.WithStation(0, [&](SimStation& s) { s.SetFault(simFault); });
                    }
                });
            }
            const auto reports = Apply(rig, file, StationModel::Ri7640, 0, 0);
            ASSERT_EQ(reports.size(), 1u);
            const StationReport& r = reports[0];
            EXPECT_FALSE(rig.Station(0).profileMode) << r.detail.toStdString();

            std::vector<std::string> sent = rig.transport.SentTo(0);
            // The reads before the writes are the same in each case and are cut off, leaving the
            // writes and what follows them.
            sent.erase(sent.begin(), sent.begin() + reads);
            // Interrupted at index 43, the last write, "CF1", was still taken, so there is nothing
            // to say about a state left behind.
            if (fault == ApplyFault::Interrupted && at == writes.size() - 1) {
                // Every write was taken; only the read-back was cut short.
                EXPECT_EQ(r.outcome, StationOutcome::Interrupted);
                EXPECT_TRUE(r.leftState.isEmpty()) << r.leftState.toStdString();
                continue;
            }
            EXPECT_EQ(r.outcome, fault == ApplyFault::Interrupted ? StationOutcome::Interrupted
                                                                  : StationOutcome::Failed);
            // The writes up to the broken one, then the closing pair when it is needed.
            const bool closingTaken =
                fault == ApplyFault::Interrupted ? at >= closing : at > closing;
            // With the closing at 40, an interrupt there still gets "C440" taken and adds nothing.
            // A refusal at 40 does not, so the pair follows. From 41 on neither adds it.
            std::vector<std::string> expected;
            // The broken write is included, because it was sent even when the station did not take
            // it.
            for (int i = 0; i <= at; ++i) {
                expected.push_back(writes[i].toStdString());
            }
            if (!closingTaken) {
                expected.insert(expected.end(), {"C33", "C440"});
            }
            EXPECT_EQ(sent, expected);
            EXPECT_TRUE(r.leftState.startsWith("station left out of profile mode, hot air off"))
                << r.leftState.toStdString();
            // The lock is at index 41, so it was written once 42 commands are accepted: an
            // interrupt at 41 gives 42, a refusal at 41 gives 41.
            const int accepted = fault == ApplyFault::Interrupted ? at + 1 : at;
            EXPECT_TRUE(r.leftState.contains(accepted > closing + 1 ? "TempeLock written"
                                                                    : "TempeLock not written"))
                << r.leftState.toStdString();
            // Holds even when "CF2" was accepted and "CF1" was not, as with a refusal at index 43:
            // one save of the two does not count as saved.
            EXPECT_TRUE(r.leftState.endsWith("not saved to flash")) << r.leftState.toStdString();
            EXPECT_TRUE(r.detail.endsWith(r.leftState)) << r.detail.toStdString();
        }
    }
}

// A 7640 that stops answering half-way cannot be brought out of profile mode: the report must
// not claim it was.
TEST(SettingsRun, A7640ThatFallsSilentInProfileModeIsReportedSo) {
    SettingsRig rig(7640, {0});
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Ri7640, 0).settings);
    // "CE105" is profile 5, well after "C441" has switched profile mode on. The fault has no count
    // and stays, so the closing pair gets no answer either.
    rig.transport.SetHook([&rig](int, const std::string& text) {
        if (text.rfind("CE105", 0) == 0) {
            rig.bus.WithStation(0, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
        }
    });
    const auto reports = Apply(rig, file, StationModel::Ri7640, 0, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Failed);
    const std::vector<std::string> sent = rig.transport.SentTo(0);
    ASSERT_GE(sent.size(), 3u);
    // Both commands are tried although the first already fails: a station that does hear "C440"
    // would still leave profile mode.
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"C33", "C440"}));
    // The simulated station did not act on the closing, so the cautious wording of the report
    // matches its real state.
    EXPECT_TRUE(rig.Station(0).profileMode);
    EXPECT_TRUE(reports[0].leftState.startsWith(
        "station possibly left in profile mode, hot air off not confirmed (C33: read fail"))
        << reports[0].leftState.toStdString();
}

}  // namespace

namespace {

// A read that fails on the link once is sent once more; a second failure, or a failed write,
// is final. Writes are never sent twice.
TEST(SettingsRun, AFailedReadIsSentOnceMoreAndAWriteNever) {
    struct Case {
        const char* what;
        SimFaultKind kind;
        int count;       // replies the fault spoils
        const char* at;  // the command it starts at
        bool write;      // that command is a write
        StationOutcome outcome;
    };
    // With one spoiled reply the second try of a read succeeds and the apply goes on to Written.
    // With two the retry fails as well. A write fails at the first spoiled reply, even a busy one.
    const Case cases[] = {
        {"busy read", SimFaultKind::Busy, 1, "C1D", false, StationOutcome::Written},
        {"NAK read", SimFaultKind::Nak, 1, "C1D", false, StationOutcome::Written},
        {"CRC read", SimFaultKind::CorruptCrc, 1, "C1J", false, StationOutcome::Written},
        {"silent read", SimFaultKind::NoReply, 1, "CS2", false, StationOutcome::Written},
        {"read failing twice", SimFaultKind::NoReply, 2, "CS2", false, StationOutcome::Failed},
        {"silent write", SimFaultKind::NoReply, 1, "C71", true, StationOutcome::Failed},
        {"busy write", SimFaultKind::Busy, 1, "C71", true, StationOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRig rig(3420, {1});
        const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Di3420, 1).settings);
        const size_t before = rig.transport.SentTo(1).size();
        // The fault is armed once. Otherwise the retry, which starts with the same text, would set
        // it again and a count of 1 could never run out.
        bool armed = true;
        rig.transport.SetHook([&](int, const std::string& text) {
            if (armed && text.rfind(c.at, 0) == 0) {
                armed = false;
                rig.bus.WithStation(1, [&](SimStation& s) {
                    SimFault fault{c.kind};
                    fault.count = c.count;
                    s.SetFault(fault);
                });
            }
        });
        const auto reports = Apply(rig, file, StationModel::Di3420, 1, 1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].outcome, c.outcome) << reports[0].detail.toStdString();
        std::vector<std::string> sent = rig.transport.SentTo(1);
        // Drops the reads that made the file, which contain the same commands and would be counted
        // too.
        sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
        const auto times = std::count_if(
            sent.begin(), sent.end(), [&](const std::string& t) { return t.rfind(c.at, 0) == 0; });
        // A read appears in the reads before the writes and again in the read-back.
        if (c.write) {
            // A single sending: the run cannot tell a lost command from a lost reply, and no later
            // step repeats it.
            EXPECT_EQ(times, 1);
        } else if (c.outcome == StationOutcome::Written) {
            EXPECT_EQ(times, 3);  // sent twice where it failed, once more in the read-back
        } else {
            // The first try and its retry. There is no read-back, because the apply ended in the
            // reads before any write.
            EXPECT_EQ(times, 2);
            EXPECT_TRUE(reports[0].detail.contains("nothing written"))
                << reports[0].detail.toStdString();
        }
    }
}

// A profile whose times add up to 0 s is still a profile: it is saved as the station holds it,
// not as an empty one whose apply would delete it.
TEST(SettingsRun, AProfileOfNoSecondsIsSavedWithItsPoints) {
    // What makes a profile empty is its count of points, not the sum of their times.
    SettingsRig rig(7640, {0});
    SimProfile& p = rig.Station(0).profiles[3];
    p.count = 2;
    p.points[0] = {0, 150, 40};
    p.points[1] = {0, 220, 60};
    const StationReport saved = ReadOne(rig, StationModel::Ri7640, 0);
    ASSERT_EQ(saved.outcome, StationOutcome::Read) << saved.detail.toStdString();
    const StationSettings file = ThroughFile(saved.settings);
    ASSERT_EQ(file.profiles.size(), 25u);
    // The station is in Celsius, so the temperatures appear as they were set.
    EXPECT_EQ(ProfileText(file.profiles[3]), "2 points: 0 s 150 40 %, 0 s 220 60 %");
    // The neighbour with no points shows that an empty profile is still told apart from one
    // lasting 0 s.
    EXPECT_TRUE(file.profiles[4].points.empty());
}

// A dry run reads every station and lists the writes; nothing but reads reaches a station.
TEST(SettingsRun, ADryRunSendsOnlyReadsAndListsTheWrites) {
    SettingsRig rig(3480, {0, 1});
    // Station 0 matches the file made from it, while station 1 keeps offset 0 and must show the
    // difference.
    rig.Station(0).channels[0].offset = 6;
    const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Da3480, 0).settings);
    const size_t before0 = rig.transport.SentTo(0).size();
    QString error;
    // Started directly, as Apply() has no parameter for the mode.
    ASSERT_TRUE(rig.run.StartApply(file, StationModel::Da3480, 0, 1, &error,
                                   SettingsRun::ApplyMode::DryRun));
    ASSERT_TRUE(rig.Finish());
    const auto& reports = rig.run.Reports();
    ASSERT_EQ(reports.size(), 2u);
    const QStringList reads = SettingsReadPlan(StationModel::Da3480);
    for (const StationReport& r : reports) {
        EXPECT_EQ(r.outcome, StationOutcome::DryRun);
        // The whole plan is listed for both stations, also for station 0 that already holds these
        // values: an apply does not leave out settings that agree.
        EXPECT_EQ(r.planned, WritesOf(file));
        EXPECT_EQ(ResultText(r), QStringLiteral("dry run, nothing written, would send %1 commands")
                                     .arg(r.planned.size()));
    }
    EXPECT_EQ(Differing(reports[1]), QStringList{"Channel1 TempeOffset"});
    std::vector<std::string> sent0 = rig.transport.SentTo(0);
    sent0.erase(sent0.begin(), sent0.begin() + static_cast<long>(before0));
    QStringList sent;
    for (const std::string& t : sent0) {
        sent << QString::fromStdString(t);
    }
    // The reads are sent once; with nothing written there is no read-back.
    EXPECT_EQ(sent, reads);
    EXPECT_EQ(rig.Station(1).channels[0].offset, 0);
    EXPECT_EQ(ApplySummaryText(reports),
              "0 written, 0 with differences, 0 failed, 0 skipped, 2 dry run");
}

// The backup gets the station as read before the writes; a backup that cannot be kept leaves
// the station untouched.
TEST(SettingsRun, TheBackupHoldsTheStationBeforeAndWithoutItNothingIsWritten) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        SettingsRig rig(3310, {0});
        const StationSettings file = ThroughFile(ReadOne(rig, StationModel::Ro3310, 0).settings);
        // Changed after the file was made, so the two can be told apart: 11 in the backup is the
        // station's value, 0 would be the file's.
        rig.Station(0).channels[0].offset = 11;
        std::optional<StationSettings> backup;
        // The text has two meanings: the path when the callback returns true, the reason when it
        // returns false. The run puts the first in backupPath and the second in the detail.
        rig.run.SetCallbacks({{}, {}, {}, [&](const StationSettings& current, QString* text) {
                                  backup = current;
                                  *text = kept ? QStringLiteral("/backups/b.json")
                                               : QStringLiteral("disk full");
                                  return kept;
                              }});
        const size_t before = rig.transport.SentTo(0).size();
        const auto reports = Apply(rig, file, StationModel::Ro3310, 0, 0);
        ASSERT_EQ(reports.size(), 1u);
        // Asserted because the optional stays empty if the callback was not called, and the next
        // lines dereference it.
        ASSERT_TRUE(backup.has_value());
        EXPECT_EQ(backup->ValueOf("TempeOffset"), 11);
        EXPECT_EQ(backup->address, 0);
        if (kept) {
            EXPECT_EQ(reports[0].outcome, StationOutcome::Written);
            EXPECT_EQ(reports[0].backupPath, "/backups/b.json");
            // The file's offset replaced the 11, so the backup now holds the only copy of the
            // earlier value.
            EXPECT_EQ(rig.Station(0).channels[0].offset, 0);
        } else {
            EXPECT_EQ(reports[0].outcome, StationOutcome::Failed);
            EXPECT_EQ(reports[0].detail, "no backup kept: disk full; nothing written");
            // The backup is made between the reads and the first write, so a refusal leaves just
            // the reads in the log.
            EXPECT_EQ(rig.transport.SentTo(0).size() - before,
                      static_cast<size_t>(SettingsReadPlan(StationModel::Ro3310).size()));
            EXPECT_EQ(rig.Station(0).channels[0].offset, 11);
        }
    }
}

}  // namespace
