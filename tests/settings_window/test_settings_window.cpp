/*
 * Drives the station settings window of the console (save, compare, apply) against simulated
 * stations and checks what the window shows, which commands go over the bus and what state the
 * stations end in. Each test builds its own ConsoleRig, opens it and lets it settle, then puts
 * file names and answers into the rig's prompts before calling a menu slot. The slot only starts a
 * run, so RunEnds has to come before the table, the progress label or the station is read for its
 * result. Station state is changed and read through callbacks on the bus, past the console, which
 * is how a test makes file and station differ. The later tests stop a slow apply part way, by a
 * refusal, a close or a signal, and check the state it leaves behind.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <optional>

#include "console_core.h"
#include "console_rig.h"
#include "console_signal_close.h"
#include "qt_printers.h"
#include "read_only_folder.h"
#include "settings_dlg.h"
#include "settings_menu.h"
#include "sim_bus.h"
#include "station_container.h"

namespace {

using namespace std::chrono_literals;

// Searches the console's child objects by type on each call; findChild gives null when there is no
// such child, so the first test asserts the pointer before using it.
CSettingsMenu* Menu(ConsoleRig& rig) {
    return rig.console().findChild<CSettingsMenu*>();
}

// Gives false when the run is still going after 15 seconds. A run that never started also counts
// as ended here, so where the start itself matters the test checks IsRunning first.
bool RunEnds(ConsoleRig& rig) {
    return ConsoleRig::WaitFor([&] { return !Menu(rig)->dialog()->IsRunning(); }, 15s);
}

// The marked rows of the comparison table: their setting names.
QStringList MarkedRows(const QTableWidget& table) {
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row) {
        // A cell that was never filled has no item and item() returns null, hence the check before
        // the text is read.
        if (table.item(row, 0) && table.item(row, 0)->text() == "*") {
            names << table.item(row, 1)->text();
        }
    }
    return names;
}

// The edit runs inside the bus callback on the station at address 0. A failed ASSERT leaves only
// this helper, not the test that called it.
void EditStation(ConsoleRig& rig, const std::function<void(SimStationState&)>& edit) {
    ASSERT_TRUE(rig.bus().WithStation(0, [&](SimStation& s) { edit(s.State()); }));
}

// Returns a copy taken inside the callback, so a test can compare fields later without touching
// the bus's own state. With no station at address 0 to run the callback, the result is a
// default-built state.
SimStationState Station(ConsoleRig& rig) {
    SimStationState copy;
    rig.bus().WithStation(0, [&](SimStation& s) { copy = s.State(); });
    return copy;
}

TEST(SettingsWindow, SaveCompareAndApplyFromTheConsole) {
    ConsoleRig rig(3480, {0});
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->button()->text(), "Settings");
    // Laid out under the command-file group, not left floating over the connection row.
    const ConsoleControls& controls = rig.console().controls();
    EXPECT_TRUE(controls.body->isAncestorOf(menu->button()));
    // Three values are changed before the save; the compare further down finds two of them changed
    // again and the third still equal.
    EditStation(rig, [](SimStationState& s) {
        s.channels[0].standbyTemp = 260;
        s.channels[1].offset = -9;
        s.keypadToneOff = true;
    });

    const QString path = rig.folder() + "/line.json";
    rig.prompts().saveFile = path;
    // Cleared so that the counts and indexes below cover this save alone, not prompts from opening
    // the console.
    rig.prompts().asked.clear();
    menu->OnSave();
    // OnSave returns while the run is still going; the run then proceeds as the event loop is
    // pumped by the waits below.
    ASSERT_TRUE(menu->dialog()->IsRunning());
    // The file is asked for through the console's prompts, as every chooser is.
    ASSERT_EQ(rig.prompts().asked.size(), 1u);
    EXPECT_EQ(rig.prompts().asked[0].kind, "save");
    EXPECT_EQ(rig.prompts().asked[0].text, "Save settings|Station settings (*.json)");
    // The pages hold back while the run owns the link.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig.console().core().linkOwner() != nullptr; }));
    EXPECT_EQ(rig.console().SubmitCommand("C10", 1), ConsoleCore::kLinkLent);
    ASSERT_TRUE(RunEnds(rig));
    EXPECT_EQ(menu->dialog()->findChild<QLabel*>("SettingsProgress")->text(), "saved to " + path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The match includes the line break and the 12 spaces of indentation, which ties the value to
    // this very name. Channel index 1 in the simulator is \"Channel2\" in the file.
    EXPECT_TRUE(saved.readAll().contains("\"Channel2 TempeOffset\",\n            \"value\": -9"));

    // The file holds 260 and tone off, the station now 300 and tone on. The offset of -9 is the
    // same on both sides, so exactly two rows are marked.
    EditStation(rig, [](SimStationState& s) {
        s.channels[0].standbyTemp = 300;
        s.keypadToneOff = false;
    });
    rig.prompts().openFile = path;
    menu->OnCompare();
    ASSERT_TRUE(RunEnds(rig));
    const QTableWidget& table = *menu->dialog()->table();
    EXPECT_EQ(MarkedRows(table), (QStringList{"Channel1 StandbyTempe", "Keypad Tone"}));
    EXPECT_EQ(menu->dialog()->findChild<QLabel*>("SettingsProgress")->text(),
              "differences found (marked *)");
    // With the variable unset or empty no picture is taken. The pump after the resize lets the
    // layout follow before the window is grabbed.
    if (const QByteArray shot = qgetenv("ZR_SETTINGS_SNAPSHOT"); !shot.isEmpty()) {
        menu->dialog()->resize(600, 610);
        ConsoleRig::Pump(200ms);
        menu->dialog()->grab().save(QString::fromLocal8Bit(shot));
    }

    // Without this the file question of the compare would still be in the list and shift the
    // indexes below.
    rig.prompts().asked.clear();
    menu->OnApply();
    ASSERT_EQ(rig.prompts().asked.size(), 2u);  // the file, then the question
    EXPECT_EQ(rig.prompts().asked[1].text,
              "write the 3480 settings to the station at address 000?");
    EXPECT_EQ(rig.prompts().asked[1].caption, "warning");
    ASSERT_TRUE(RunEnds(rig));
    // The same table now has one row per station instead of one per setting, and column 2 holds
    // the details, printed when the check fails.
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 1)->text(), "written and verified")
        << table.item(0, 2)->text().toStdString();
    // The station stood at 300 with the tone on just before, so these values can only have come
    // from the file.
    EXPECT_EQ(Station(rig).channels[0].standbyTemp, 260);
    EXPECT_TRUE(Station(rig).keypadToneOff);

    // The link is handed back: the operation page polls again.
    const size_t before = rig.Commands().size();
    EXPECT_TRUE(ConsoleRig::WaitFor([&] {
        const auto commands = rig.Commands();
        return std::find(commands.begin() + static_cast<long>(before), commands.end(), "C10") !=
               commands.end();
    }));

    // A cancelled chooser starts nothing; a new name without a suffix is saved as .json.
    rig.prompts().saveFile.clear();
    menu->OnSave();
    EXPECT_FALSE(menu->dialog()->IsRunning());
    rig.prompts().saveFile = rig.folder() + "/again";
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    EXPECT_EQ(menu->dialog()->findChild<QLabel*>("SettingsProgress")->text(),
              "saved to " + rig.folder() + "/again.json");
    EXPECT_TRUE(QFile::exists(rig.folder() + "/again.json"));
}

TEST(SettingsWindow, ApplyGoesFromAddrStartToAddrEndAndSkipsTheSilentStation) {
    ConsoleRig rig(3310, {1, 2, 3});
    ConsoleControls& c = rig.console().controls();
    // The bus has no station 0, so the start address is moved to 1 before the console is opened.
    c.addrStart->setCurrentIndex(1);
    rig.console().OnAddrStartChange();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Only station 1 gets the offset 7. It goes into the file, and finding it at another address
    // later proves that the apply wrote it there.
    ASSERT_TRUE(rig.bus().WithStation(1, [](SimStation& s) { s.State().channels[0].offset = 7; }));
    CSettingsMenu* menu = Menu(rig);
    const QString path = rig.folder() + "/one.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    ASSERT_TRUE(QFile::exists(path));

    // The range is widened only after the save, so the silent station set up below plays no part
    // in making the file.
    c.addrEnd->setCurrentIndex(3);
    rig.console().OnAddrEndChange();
    ASSERT_EQ(rig.console().EndAddress(), 3);
    // Station 2 stays on the bus and merely stops replying, so its state can still be read at the
    // end to show that nothing was written.
    rig.bus().WithStation(2, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });
    rig.prompts().asked.clear();
    rig.prompts().openFile = path;
    menu->OnApply();
    ASSERT_EQ(rig.prompts().asked.size(), 2u);
    EXPECT_EQ(rig.prompts().asked[1].text,
              "write the 3310 settings to the stations at addresses 001 to 003?");
    ASSERT_TRUE(RunEnds(rig));

    const QTableWidget& table = *menu->dialog()->table();
    ASSERT_EQ(table.rowCount(), 3);
    const char* expected[][2] = {{"001", "written and verified"},
                                 {"002", "no answer, skipped"},
                                 {"003", "written and verified"}};
    // Rows follow the addresses upwards, so row 0 is address 001 and row 2 is address 003. The
    // silent station in the middle must not keep the one after it from being written.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(table.item(row, 0)->text(), expected[row][0]);
        EXPECT_EQ(table.item(row, 1)->text(), expected[row][1])
            << table.item(row, 2)->text().toStdString();
    }
    // The four counts add up to the three stations of the range.
    EXPECT_EQ(menu->dialog()->findChild<QLabel*>("SettingsProgress")->text(),
              "2 written, 0 with differences, 0 failed, 1 skipped");
    int offset = 0;
    rig.bus().WithStation(3, [&](SimStation& s) { offset = s.State().channels[0].offset; });
    EXPECT_EQ(offset, 7);
    // The variable still holds 7 from station 3, so a callback that did not run would fail the
    // check for 0.
    rig.bus().WithStation(2, [&](SimStation& s) { offset = s.State().channels[0].offset; });
    EXPECT_EQ(offset, 0);
}

TEST(SettingsWindow, RefusedFilesAreNeitherAskedAboutNorSent) {
    ConsoleRig rig(3420, {0});
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    const QString path = rig.folder() + "/s.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray json = file.readAll();
    // Only the model in the file is changed; the rest stays a real saved file, so a refusal can
    // only be about the model. The pattern has to match the spacing of the saved text, or replace
    // changes nothing.
    json.replace("\"model\": \"3420\"", "\"model\": \"3310\"");
    const QString other = rig.folder() + "/other.json";
    QFile out(other);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(json);
    // Closing flushes the text to disk before the apply opens the file by name.
    out.close();

    rig.prompts().asked.clear();
    rig.prompts().openFile = other;
    const size_t before = rig.Commands().size();
    menu->OnApply();
    // One message and no question: the model is checked before the user is asked to confirm the
    // write.
    EXPECT_EQ(rig.prompts().Messages(),
              QStringList{"the settings file is for a 3310, the station is a 3420"});
    EXPECT_FALSE(menu->dialog()->IsRunning());
    // Gives a run that started after all the time to send something, which the check below would
    // then find.
    ConsoleRig::Pump(300ms);
    const auto commands = rig.Commands();
    // The pages go on polling with C10, so those are allowed. With no new commands at all the
    // check holds too.
    EXPECT_TRUE(std::all_of(commands.begin() + static_cast<long>(before), commands.end(),
                            [](const std::string& c) { return c == "C10"; }));
}

// A station of another model in the range is found out by its version text before any write:
// the window shows the texts, and the summary counts it as failed, not skipped.
TEST(SettingsWindow, AStationThatFailsHalfWayIsCountedAsFailed) {
    ConsoleRig rig(3420, {1, 2, 3});
    ConsoleControls& c = rig.console().controls();
    c.addrStart->setCurrentIndex(1);
    rig.console().OnAddrStartChange();
    // Puts a 3310 at address 2, between two 3420 stations, so the range has a good station on
    // either side of the wrong one.
    ASSERT_TRUE(rig.bus().AddStation(3310, 2));
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    const QString path = rig.folder() + "/one.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));

    c.addrEnd->setCurrentIndex(3);
    rig.console().OnAddrEndChange();
    rig.prompts().openFile = path;
    menu->OnApply();
    ASSERT_TRUE(RunEnds(rig));

    const QTableWidget& table = *menu->dialog()->table();
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.item(0, 1)->text(), "written and verified");
    // Nine commands were planned and none was accepted, since the version text is looked at first.
    // Station 3 is still written afterwards, so one failure does not end the run.
    EXPECT_EQ(table.item(1, 1)->text(), "failed after 0 of 9 commands");
    EXPECT_EQ(table.item(1, 2)->text(),
              "the version text \"V1.20-3310\" is not a 3420's (serial number "
              "\"ZR331000000002\"); nothing written");
    EXPECT_EQ(table.item(2, 1)->text(), "written and verified");
    EXPECT_EQ(menu->dialog()->findChild<QLabel*>("SettingsProgress")->text(),
              "2 written, 0 with differences, 1 failed, 0 skipped");
}

// "Save settings..." never truncates: a save that cannot be written says why and leaves the
// file that was there.
TEST(SettingsWindow, AFailedSaveSaysWhyAndLeavesTheOldFile) {
    ConsoleRig rig(3310, {0});
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    // The file gets a folder of its own, so the listing at the end of each case can demand that
    // nothing else lies there.
    QDir(rig.folder()).mkdir("out");
    const QString folder = rig.folder() + "/out";
    const QString path = folder + "/line.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray old = saved.readAll();
    saved.close();
    // The station now differs from the saved file, so a save that did go through would change the
    // bytes compared below.
    EditStation(rig, [](SimStationState& s) { s.channels[0].offset = 9; });

    struct Case {
        QString target;
        bool readOnly;
        QString message;  // start of it
    };
    // The first target is a device and not a file; the second is the existing file in a folder
    // made read-only. The second text stops before the reason, which is left open.
    const Case cases[] = {
        {"/dev/full", false, "/dev/full could not be written: it is not a regular file"},
        {path, true, path + " could not be written: "},
    };
    for (const Case& c : cases) {
        rig.prompts().asked.clear();
        rig.prompts().saveFile = c.target;
        // The optional lets one loop body serve both cases: the folder is locked only when the
        // case asks for it, and the lock is also released when an ASSERT leaves the test early.
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(folder);
            ASSERT_TRUE(readOnly->Holds());
        }
        menu->OnSave();
        ASSERT_TRUE(RunEnds(rig));
        // Released as soon as the run has ended, before the folder is looked at.
        readOnly.reset();
        const QString shown = menu->dialog()->findChild<QLabel*>("SettingsProgress")->text();
        EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
        EXPECT_GT(shown.size(), c.message.size() - 1);
        // The user is told the same text twice, in the progress label and in one message.
        EXPECT_EQ(rig.prompts().Messages(), QStringList{shown});
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), old) << c.target.toStdString();
        // Hidden files are listed too, so a temporary file left behind by the failed save would
        // show up.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"line.json"});
    }
}

}  // namespace

namespace {

// After an apply the container's record holds what the station read back, not the values the
// pages had before: a shortcut button shows and sends the applied temperature. The station's
// settings from before are kept beside the file, and the window names that backup.
TEST(SettingsWindow, AnApplyBringsThePagesUpToDateAndNamesItsBackup) {
    ConsoleRig rig(3480, {0});
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    // Three different sets are in play: 210, 320, 410 in the file, 250, 350, 450 on the station
    // and 260, 360, 460 in the page's record. Whichever number turns up later tells where it came
    // from.
    EditStation(rig, [](SimStationState& s) { s.channels[0].shortcutTemp = {210, 320, 410}; });
    const QString path = rig.folder() + "/line.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));

    // The station changes meanwhile, and the pages hold yet other values.
    EditStation(rig, [](SimStationState& s) { s.channels[0].shortcutTemp = {250, 350, 450}; });
    CStationContainer* container = rig.console().container(0);
    ASSERT_NE(container, nullptr);
    container->State().record.shortcutTemp[0] = {260, 360, 460};
    // Reads the buttons anew on each call, as their texts change with the record. Those whose
    // object name contains \"ShortCut\" are joined into one string.
    const auto captions = [&] {
        QStringList texts;
        for (const QPushButton* b : container->findChildren<QPushButton*>()) {
            if (b->objectName().contains("ShortCut")) {
                texts << b->text();
            }
        }
        return texts.join(u' ');
    };

    rig.prompts().openFile = path;
    menu->OnApply();
    ASSERT_TRUE(RunEnds(rig));
    const QTableWidget& table = *menu->dialog()->table();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 1)->text(), "written and verified");
    const QString details = table.item(0, 2)->text();
    // The name is built from the settings file's base name and the three-digit address; what
    // follows varies, so only the start is compared.
    ASSERT_TRUE(details.startsWith("backup: " + rig.folder() + "/line.backup-000-"))
        << details.toStdString();
    const QString backup = details.mid(QStringLiteral("backup: ").size());
    QFile kept(backup);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray json = kept.readAll();
    // 250 is what the station held just before the apply; 210 here would mean the backup was taken
    // after the write, 260 that it came from the page.
    EXPECT_TRUE(
        json.contains("\"name\": \"Channel1 TempeShortCut 1\",\n            \"value\": 250"))
        << json.toStdString();

    const std::array<int, 3> applied{210, 320, 410};
    // The record is already right when the run has ended, while the buttons are read only after
    // the console has settled.
    EXPECT_EQ(container->State().record.shortcutTemp[0], applied);
    rig.Settle();
    EXPECT_TRUE(captions().contains("210")) << captions().toStdString();
    EXPECT_FALSE(captions().contains("260")) << captions().toStdString();
}

// A long profile text does not push the "Station" column out of sight: "File" and "Station"
// share the width, and the cut text is whole in its tooltip.
TEST(SettingsWindow, TheStationColumnStaysInSightWithLongProfiles) {
    ConsoleRig rig(7640, {0});
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // Nine points make the profile text long: the first is 100, 200, 50 and the last 100, 280, 58.
    EditStation(rig, [](SimStationState& s) {
        s.profiles[0].count = 9;
        for (int k = 0; k < 9; ++k) {
            s.profiles[0].points[k] = {100, 200 + 10 * k, 50 + k};
        }
    });
    CSettingsMenu* menu = Menu(rig);
    const QString path = rig.folder() + "/hot.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    // None of the last point's numbers was 99, so \"Profile 01\" is sure to differ from the file.
    EditStation(rig, [](SimStationState& s) { s.profiles[0].points[8].air = 99; });
    rig.prompts().openFile = path;
    menu->OnCompare();
    ASSERT_TRUE(RunEnds(rig));

    QTableWidget& table = *menu->dialog()->table();
    menu->dialog()->resize(640, 480);
    // The columns take their new widths only once the resize has gone through the event loop.
    ConsoleRig::Pump(100ms);
    int row = -1;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.item(r, 1)->text() == "Profile 01") {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    const QString fileText = table.item(row, 2)->text();
    EXPECT_TRUE(fileText.startsWith("9 points:")) << fileText.toStdString();
    EXPECT_EQ(table.item(row, 2)->toolTip(), fileText);
    EXPECT_EQ(table.item(row, 3)->toolTip(), table.item(row, 3)->text());
    EXPECT_EQ(table.horizontalHeaderItem(3)->text(), "Station");
    // The right edge of the \"Station\" column, measured within the visible part of the table; one
    // pixel of slack is allowed.
    const int right = table.columnViewportPosition(3) + table.columnWidth(3);
    EXPECT_LE(right, table.viewport()->width() + 1);
    EXPECT_GT(table.columnWidth(3), 100);
    // Proves that the \"File\" text really is cut at this width, so the tooltip is needed to read
    // it whole.
    EXPECT_LT(table.columnWidth(2), table.fontMetrics().horizontalAdvance(fileText));
}

}  // namespace

namespace {

// A 7640 apply over a slow line, under way among its profile writes (the station in profile
// mode): the moment a close must not drop it.
void StartSlowHotAirApply(ConsoleRig& rig) {
    // These ASSERTs end only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    CSettingsMenu* menu = Menu(rig);
    const QString path = rig.folder() + "/hot.json";
    rig.prompts().saveFile = path;
    menu->OnSave();
    ASSERT_TRUE(RunEnds(rig));
    // The line is slowed only after the save has ended, so the save runs at normal speed and just
    // the apply is stretched.
    rig.bus().WithStation(0, [](SimStation& s) {
        SimFault slow{SimFaultKind::Pieces};
        slow.pieceSize = 8;
        s.SetFault(slow);
    });
    rig.prompts().openFile = path;
    rig.prompts().answer = IPrompts::Answer::Ok;
    menu->OnApply();
    ASSERT_TRUE(ConsoleRig::WaitFor(
        [&] {
            const auto commands = rig.Commands();
            // rfind with position 0 is a starts-with test. Waiting for two such commands puts the
            // apply past its first profile.
            return std::count_if(commands.begin(), commands.end(),
                                 [](const std::string& c) { return c.rfind("CE1", 0) == 0; }) >= 2;
        },
        15s));
    ASSERT_TRUE(Station(rig).profileMode);
    ASSERT_TRUE(menu->dialog()->IsRunning());
}

// "Apply..." on a 7640 that refuses a profile half-way, over the console's own link: the
// station gets the closing "C33", "C440" and nothing else, ends out of profile mode, and the
// window's line says what it was left in.
TEST(SettingsWindow, A7640RefusingAProfileEndsOutOfProfileMode) {
    ConsoleRig rig(7640, {0});
    // A slow station, so that the refusal lands among the profiles.
    ASSERT_NO_FATAL_FAILURE(StartSlowHotAirApply(rig));
    CSettingsMenu* menu = Menu(rig);
    rig.bus().WithStation(0, [](SimStation& s) {
        SimFault refuse{SimFaultKind::Refuse};
        // Refuses a single command, so the closing commands that follow can still get through.
        refuse.count = 1;
        s.SetFault(refuse);
    });
    ASSERT_TRUE(RunEnds(rig));

    const QTableWidget& table = *menu->dialog()->table();
    ASSERT_EQ(table.rowCount(), 1);
    // How many commands went through depends on timing, so the number is left out of the check.
    EXPECT_TRUE(table.item(0, 1)->text().startsWith("failed after "))
        << table.item(0, 1)->text().toStdString();
    const QString details = table.item(0, 2)->text();
    EXPECT_TRUE(details.startsWith("CE1")) << details.toStdString();
    EXPECT_TRUE(
        details.contains("; station left out of profile mode, hot air off, TempeLock not written, "
                         "not saved to flash"))
        << details.toStdString();
    EXPECT_FALSE(Station(rig).profileMode);
    const auto commands = rig.Commands();
    // Searched from the end, since several profiles were sent before and the last one is the
    // refused one.
    const auto refused = std::find_if(commands.rbegin(), commands.rend(),
                                      [](const std::string& c) { return c.rfind("CE1", 0) == 0; });
    ASSERT_NE(refused, commands.rend());
    // After the refused profile: the closing pair, then only the pages' polls once the link is
    // handed back.
    std::vector<std::string> after(refused.base(), commands.end());
    // How many polls arrive once the link is back depends on timing, so they are taken out before
    // comparing.
    after.erase(std::remove(after.begin(), after.end(), "C10"), after.end());
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2),
              (std::vector<std::string>{"C33", "C440"}));
}

}  // namespace

namespace {

// The run ended with the closing pair, nothing after it, and the station out of profile mode.
void ExpectEndedOutOfProfileMode(ConsoleRig& rig) {
    EXPECT_FALSE(Menu(rig)->dialog()->IsRunning());
    const auto commands = rig.Commands();
    // Stepping back two from the end below needs at least two commands; the ASSERT leaves this
    // helper early otherwise.
    ASSERT_GE(commands.size(), 2u);
    // Unlike in the refusal test, polls are not filtered out here: the console is closed, so the
    // closing pair must be the very last thing sent.
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"C33", "C440"}));
    EXPECT_FALSE(Station(rig).profileMode);
    EXPECT_FALSE(Station(rig).channels[kSimHotAir].on);
    const std::vector<StationReport>& reports = Menu(rig)->dialog()->lastReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, StationOutcome::Interrupted);
    // Only the start is compared; the rest of the text tells what was not written or saved.
    EXPECT_TRUE(reports[0].leftState.startsWith("station left out of profile mode, hot air off"))
        << reports[0].leftState.toStdString();
}

// Closing the console mid-apply asks; Cancel keeps the window and the apply going, OK
// interrupts the apply after the command under way and closes once it has ended.
TEST(SettingsWindow, ClosingDuringAnApplyAsksThenInterruptsIt) {
    ConsoleRig rig(7640, {0});
    ASSERT_NO_FATAL_FAILURE(StartSlowHotAirApply(rig));
    rig.prompts().asked.clear();
    rig.prompts().answer = IPrompts::Answer::Cancel;
    rig.console().close();
    ASSERT_EQ(rig.prompts().asked.size(), 1u);
    EXPECT_EQ(rig.prompts().asked[0].kind, "question");
    EXPECT_EQ(rig.prompts().asked[0].text, "settings apply under way, stop it and close?");
    EXPECT_EQ(rig.prompts().asked[0].caption, "warning");
    EXPECT_FALSE(rig.console().closed());
    const size_t sent = rig.Commands().size();
    // Asks for at least two commands more than before, so one already under way when Cancel was
    // answered is not enough: from 20 sent it takes 22.
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return rig.Commands().size() > sent + 1; }))
        << "the apply goes on";
    EXPECT_TRUE(Menu(rig)->dialog()->IsRunning());
    EXPECT_TRUE(Station(rig).profileMode);

    rig.prompts().answer = IPrompts::Answer::Ok;
    rig.console().close();
    // Checked without a wait: close() returns only after the interrupted apply has sent its
    // closing commands and ended.
    EXPECT_TRUE(rig.console().closed());
    ExpectEndedOutOfProfileMode(rig);
}

// A stop signal mid-apply asks nothing: the apply is interrupted the same way, and the line
// told is the run's own report of the station it was at.
TEST(SettingsWindow, ASignalDuringAnApplyInterruptsItAndSaysWhatItLeft) {
    ConsoleRig rig(7640, {0});
    ASSERT_NO_FATAL_FAILURE(StartSlowHotAirApply(rig));
    QStringList told;
    // The list is declared before the watcher, so it outlives the callback that appends to it.
    ConsoleSignalClose onSignal(rig.console(), [&told](const QString& line) { told << line; });
    // Has to hold before the signal is raised, as an unhandled SIGTERM would end the test program
    // itself.
    ASSERT_TRUE(onSignal.Watching());
    rig.prompts().asked.clear();
    rig.prompts().answer = IPrompts::Answer::Cancel;  // a question would keep the window open
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // Unlike a direct close(), the signal is acted on from the event loop, so the closing has to
    // be waited for.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return rig.console().closed(); }, 15s));
    EXPECT_TRUE(rig.prompts().asked.empty());
    ExpectEndedOutOfProfileMode(rig);

    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char(0x0a)).toStdString();
    const QRegularExpressionMatch line =
        QRegularExpression(
            "^zr_tool: SIGTERM: settings apply interrupted: address 000: interrupted after (\\d+) "
            "of (\\d+) commands \\(station left out of profile mode, hot air off, TempeLock not "
            "written, not saved to flash\\)$")
            .match(told[0]);
    ASSERT_TRUE(line.hasMatch()) << told[0].toStdString();
    const StationReport& report = Menu(rig)->dialog()->lastReports().front();
    // The numbers in the line must be those of the report, whatever point the apply had reached.
    EXPECT_EQ(line.captured(1).toInt(), report.accepted.size());
    EXPECT_EQ(line.captured(2).toInt(), report.commandCount);
    // More than none and fewer than planned: the signal landed in the middle of the apply, not
    // before its first command or after its last.
    EXPECT_GT(report.accepted.size(), 0);
    EXPECT_LT(report.accepted.size(), report.commandCount);
}

}  // namespace
