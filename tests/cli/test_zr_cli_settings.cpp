/*
 * Runs the zr_cli program against simulated stations and checks how it saves, compares and applies
 * settings files. A typical test adds stations with Serve, which also opens the request log and
 * starts the pseudo-terminal, saves a file through Cli, alters the station or the file, and runs
 * Cli again. The outcome is judged by exit status, printed lines, the simulated state and the log
 * of requests. Where a file must be refused, the log's length before and after shows that nothing
 * was sent. Tests that examine the commands of one apply first put a new log in place, so that the
 * preceding save is not counted.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "cli_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "file_size_limit.h"
#include "read_only_folder.h"

#include "pty_server.h"
#include "qt_printers.h"
#include "request_log.h"
#include "settings_plan.h"
#include "sim_bus.h"

namespace {

// "address 005: written and verified (backup: DIR/a.backup-005-20270101-153000.json)"
bool IsWrittenLine(const QString& line, int address, QString* backup = nullptr) {
    // Group 1 is the address at the head of the line, group 2 the backup's path, group 3 the
    // address inside the backup's name. A further number after the time, as in "-153000-2.json",
    // is accepted too.
    static const QRegularExpression kWritten(
        "^address (\\d{3}): written and verified \\(backup: (.*\\.backup-(\\d{3})-\\d{8}-\\d{6}"
        "(-\\d+)?\\.json)\\)$");
    const QRegularExpressionMatch m = kWritten.match(line);
    // Both addresses must be the station's, so a line that names another station's backup is
    // refused. "005" becomes 5, since toInt() reads base 10 whatever the leading zeros.
    if (!m.hasMatch() || m.captured(1).toInt() != address || m.captured(3).toInt() != address) {
        return false;
    }
    if (backup) {
        *backup = m.captured(2);
    }
    return true;
}

// The commands of the request log, by station address, in the order sent.
std::map<int, QStringList> RequestsByAddress(const std::string& logPath);

// zr_cli against simulated stations on a pseudo-terminal, with the bus's request log in a file.
class ZrCliSettingsTest : public ::testing::Test {
  protected:
    // Adds the stations, opens the request log and starts the server last, so that no request can
    // go unlogged. A failed ASSERT leaves only Serve and marks the test as failed; the test's own
    // lines still run.
    void Serve(int model, std::initializer_list<int> addresses) {
        for (int a : addresses) {
            ASSERT_TRUE(bus.AddStation(model, a));
        }
        std::string error;
        auto log = RequestLog::Open(LogPath(), &error);
        ASSERT_TRUE(log) << error;
        bus.SetRequestLog(std::move(log));
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    CliRun Cli(QStringList arguments, std::function<void()> childSetup = {}) {
        // Prepended in reverse: first the path, then the option that takes it, which gives
        // "--serial PATH" before the caller's arguments.
        arguments.prepend(QString::fromStdString(server.SlavePath()));
        arguments.prepend(QStringLiteral("--serial"));
        return RunCliProgram(QStringLiteral(ZR_CLI_PATH), arguments, 60000, std::move(childSetup));
    }

    std::string LogPath() const { return dir.filePath("requests.jsonl").toStdString(); }
    // One line of the log is one request, so the count before and after a command shows whether it
    // sent anything. A log that does not exist counts as 0.
    int LoggedRequests() const {
        std::ifstream in(LogPath());
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }
    QString File(const char* name) const { return dir.filePath(name); }
    void Change(int address, const std::function<void(SimStationState&)>& edit) {
        ASSERT_TRUE(bus.WithStation(address, [&](SimStation& s) { edit(s.State()); }));
    }
    SimStationState State(int address) {
        SimStationState copy;
        bus.WithStation(address, [&](SimStation& s) { copy = s.State(); });
        return copy;
    }

    QTemporaryDir dir;
    SimBus bus;
    PtyServer server{bus};
};

TEST_F(ZrCliSettingsTest, SaveCompareApplyFromTheShell) {
    Serve(3480, {2});
    Change(2, [](SimStationState& s) {
        s.channels[0].offset = -7;
        s.channels[1].shortcutTemp = {220, 330, 440};
    });

    const CliRun saved = Cli({"--address", "2", "--model", "3480", "--save", File("line.json")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    QFile file(File("line.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.contains("\"Channel2 TempeShortCut 3\"")) << json.toStdString();

    CliRun same = Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();

    // The file still says -7; with 4 on the station the comparison has to exit 4 and star that
    // line. Equal settings are listed as well, with two spaces in place of the star.
    Change(2, [](SimStationState& s) { s.channels[0].offset = 4; });
    const CliRun compared =
        Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(compared.exitCode, 4) << compared.err.toStdString();
    EXPECT_TRUE(compared.out.contains("* Channel1 TempeOffset: file -7, station 4"))
        << compared.out.toStdString();
    EXPECT_TRUE(compared.out.contains("  Channel1 ShutdownDelay:"));

    const CliRun applied = Cli({"--address", "2", "--model", "3480", "--apply", File("line.json")});
    EXPECT_EQ(applied.exitCode, 0) << applied.out.toStdString() << applied.err.toStdString();
    const QStringList lines = applied.out.split('\n', Qt::SkipEmptyParts);
    QString backup;
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(IsWrittenLine(lines[0], 2, &backup)) << applied.out.toStdString();
    EXPECT_EQ(State(2).channels[0].offset, -7);

    // The backup beside the file holds the station as it was before: applying it undoes the
    // apply, and keeps a backup of its own under another name.
    EXPECT_TRUE(backup.startsWith(dir.path() + "/line.backup-002-")) << backup.toStdString();
    // The first apply took the station from 4 to -7 and its backup holds the 4, so applying the
    // backup brings the 4 back. That second apply makes a backup too, which must not overwrite the
    // first even if both fall in the same second.
    const CliRun undone = Cli({"--address", "2", "--model", "3480", "--apply", backup});
    EXPECT_EQ(undone.exitCode, 0) << undone.out.toStdString() << undone.err.toStdString();
    EXPECT_EQ(State(2).channels[0].offset, 4);
    QString second;
    EXPECT_TRUE(IsWrittenLine(undone.out.split('\n').front(), 2, &second))
        << undone.out.toStdString();
    EXPECT_NE(second, backup);
    EXPECT_TRUE(QFile::exists(backup));
}

TEST_F(ZrCliSettingsTest, ARangeReportsTheStationThatDoesNotAnswer) {
    Serve(3310, {5, 6, 7});
    Change(5, [](SimStationState& s) { s.channels[0].shutdownDelay = 99; });
    ASSERT_EQ(Cli({"--address", "5", "--model", "3310", "--save", File("a.json")}).exitCode, 0);
    // No count is given, so address 6 stays silent for the whole run and not just for one reply.
    bus.WithStation(6, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });

    const CliRun run = Cli({"--model", "3310", "--apply", File("a.json"), "--range", "5-7"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_TRUE(IsWrittenLine(lines[0], 5)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("address 006: no answer, skipped")) << lines[1].toStdString();
    EXPECT_TRUE(IsWrittenLine(lines[2], 7)) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "2 written, 0 with differences, 0 failed, 1 skipped");
    EXPECT_EQ(State(7).channels[0].shutdownDelay, 99);
    // The progress on standard error counts places in the range, the skipped one included: address
    // 7 is 3 of 3.
    EXPECT_TRUE(run.err.contains("station 3 of 3 (address 007)")) << run.err.toStdString();
}

TEST_F(ZrCliSettingsTest, RefusedFilesSendNothing) {
    Serve(3420, {0});
    ASSERT_EQ(Cli({"--model", "3420", "--save", File("good.json")}).exitCode, 0);
    QFile good(File("good.json"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray json = good.readAll();
    // Writes a variant of the good file and returns its full path. The file is closed as the
    // lambda returns, so its bytes are in place before zr_cli reads them.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return File(name);
    };
    QByteArray outOfRange = json;
    outOfRange.replace("\"name\": \"ShutdownDelay\",\n            \"value\": 30",
                       "\"name\": \"ShutdownDelay\",\n            \"value\": 300");
    // The replacement depends on the exact indentation of the saved JSON. If that no longer
    // matched, the file would go out unchanged and valid; this check ends the test before that.
    ASSERT_NE(outOfRange, json);
    const int before = LoggedRequests();

    struct Case {
        QStringList arguments;
        QString message;
    };
    // One good file for the wrong model, one cut in half so that the JSON does not parse, a
    // ShutdownDelay of 300 where 120 is the most, a file that is not there, and a key the format
    // does not know. Messages that end in a space are prefixes whose rest is left open.
    const Case cases[] = {
        {{"--model", "3480", "--apply", File("good.json")},
         "the settings file is for a 3420, the station is a 3480"},
        {{"--model", "3420", "--apply", write("cut.json", json.left(json.size() / 2))},
         "not a settings file: "},
        {{"--model", "3420", "--apply", write("range.json", outOfRange)},
         "ShutdownDelay: input error [000-120min]"},
        {{"--model", "3420", "--compare", File("missing.json")}, "cannot read "},
        {{"--model", "3420", "--apply",
          write("extra.json", QByteArray(json).replace("\"unit\":", "\"colour\": 1, \"unit\":"))},
         "unknown key \"colour\""},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 5) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(LoggedRequests(), before);
}

TEST(ZrCliSettingsArguments, BadCombinationsExitTwo) {
    // No model, an unknown model, a COMMAND beside a save, a range for a compare, a range that
    // runs backwards, and two actions at once. No fixture is needed, since the arguments alone
    // decide the outcome.
    const QStringList cases[] = {
        {"--serial", "/dev/null", "--save", "x.json"},
        {"--serial", "/dev/null", "--model", "1234", "--save", "x.json"},
        {"--serial", "/dev/null", "--model", "3480", "--save", "x.json", "C10"},
        {"--serial", "/dev/null", "--model", "3480", "--compare", "x.json", "--range", "1-3"},
        {"--serial", "/dev/null", "--model", "3480", "--apply", "x.json", "--range", "5-3"},
        {"--serial", "/dev/null", "--model", "3480", "--save", "x.json", "--apply", "y.json"},
    };
    for (const QStringList& arguments : cases) {
        QProcess cli;
        cli.start(QStringLiteral(ZR_CLI_PATH), arguments);
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 2) << arguments.join(' ').toStdString();
    }
}

// A station of another model in the range is found out by its version text before anything is
// written to it: it is reported with the texts, counted apart from the stations written.
TEST_F(ZrCliSettingsTest, AStationOfAnotherModelIsRefusedApartWithNothingWritten) {
    Serve(3420, {5, 7});
    // The server is already running; the 3310 takes the gap between the two 3420s, so the apply
    // has to go on past it to reach address 7.
    ASSERT_TRUE(bus.AddStation(3310, 6));
    ASSERT_EQ(Cli({"--address", "5", "--model", "3420", "--save", File("a.json")}).exitCode, 0);
    QFile::remove(QString::fromStdString(LogPath()));
    std::string error;
    auto log = RequestLog::Open(LogPath(), &error);
    ASSERT_TRUE(log) << error;
    bus.SetRequestLog(std::move(log));

    const CliRun run = Cli({"--model", "3420", "--apply", File("a.json"), "--range", "5-7"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_TRUE(IsWrittenLine(lines[0], 5)) << lines[0].toStdString();
    EXPECT_EQ(lines[1],
              "address 006: failed after 0 of 9 commands (the version text \"V1.20-3310\" is not "
              "a 3420's (serial number \"ZR331000000006\"); nothing written)");
    EXPECT_TRUE(IsWrittenLine(lines[2], 7)) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "2 written, 0 with differences, 1 failed, 0 skipped");
    const std::map<int, QStringList> sent = RequestsByAddress(LogPath());
    ASSERT_EQ(sent.count(6), 1u);
    // Equal to the 3310's read plan to the last command: the station was read in full and got no
    // write.
    EXPECT_EQ(sent.at(6), QStringList(SettingsReadPlan(StationModel::Ro3310)));
}

// A save goes to a temporary file beside the target and is renamed over it only when every
// write, the flush and the close went well: a failed save leaves the old file.
TEST_F(ZrCliSettingsTest, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    Serve(3310, {0});
    // A subfolder of its own, because the request log lies in dir: here the listing must show
    // line.json and nothing else, and the folder can be made read-only without touching the log.
    QDir(dir.path()).mkdir("out");
    const QString target = dir.filePath("out/line.json");
    ASSERT_EQ(Cli({"--model", "3310", "--save", target}).exitCode, 0);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray old = saved.readAll();
    saved.close();
    // A save that went through would now write 9 and differ from the old bytes. Without this
    // change the comparison below could not tell a failed save from one that replaced the file.
    Change(0, [](SimStationState& s) { s.channels[0].offset = 9; });

    struct Case {
        const char* what;
        QString path;
        std::function<void()> childSetup;
        bool readOnly;
        QString message;
    };
    // The 100 bytes are fewer than a settings file needs, so the write breaks off partway. The
    // last message is left open after the colon, as only the file and the failure are checked
    // there.
    const Case cases[] = {
        {"a device",
         "/dev/full",
         {},
         false,
         "/dev/full could not be written: it is not a regular file"},
        {"a write that fails", target, [] { FileSizeLimit::ApplyToChild(100); }, false,
         target + " could not be written: File too large"},
        {"a read-only folder", target, [] { ReadOnlyFolder::DropWriteOverrideForChild(); }, true,
         target + " could not be written: "},
    };
    for (const Case& c : cases) {
        CliRun run;
        {
            std::optional<ReadOnlyFolder> readOnly;
            if (c.readOnly) {
                readOnly.emplace(dir.filePath("out"));
            }
            run = Cli({"--model", "3310", "--save", c.path}, c.childSetup);
        }
        EXPECT_EQ(run.exitCode, 5) << c.what << ": " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("saved to")) << c.what;
        QFile now(target);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), old) << c.what;
        // Hidden files are listed too, so a temporary file left behind would show up under a
        // dotted name as well.
        EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"line.json"})
            << c.what;
    }
    // Renaming a finished temporary file over /dev/full would put a regular file in the device's
    // place; it must still be a character device.
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A profile is deleted only when the file says so: any other shape of "points" refuses the
// whole file, naming the key and the profile, before anything is sent.
TEST_F(ZrCliSettingsTest, A7640ProfileWithoutItsPointsListIsRefused) {
    Serve(7640, {0});
    ASSERT_EQ(Cli({"--model", "7640", "--save", File("hot.json")}).exitCode, 0);
    QFile good(File("hot.json"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(good.readAll()).object();
    // QJson values are copies, so the changed profile has to be stored back into the array and the
    // array into the object. root stays as it was, and each variant differs from the saved file in
    // profile 1 alone.
    const auto withProfile1 = [&](const char* name, const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = root;
        QJsonArray profiles = o["profiles"].toArray();
        QJsonObject p = profiles[0].toObject();
        edit(p);
        profiles[0] = p;
        o["profiles"] = profiles;
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
        return File(name);
    };
    const int before = LoggedRequests();
    struct Case {
        QString file;
        QString message;
    };
    // take() moves the list under the misspelt key, so that profile lacks "points" as well; the
    // unknown key is what has to be named. A null is not the same as an empty list and is refused
    // too.
    const Case cases[] = {
        {withProfile1("misspelt.json", [](QJsonObject& p) { p["poinst"] = p.take("points"); }),
         "profile 1: unknown key \"poinst\""},
        {withProfile1("missing.json", [](QJsonObject& p) { p.remove("points"); }),
         "profile 1: \"points\" is missing"},
        {withProfile1("null.json", [](QJsonObject& p) { p["points"] = QJsonValue::Null; }),
         "profile 1: \"points\" must be a list, not null"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli({"--model", "7640", "--apply", c.file});
        EXPECT_EQ(run.exitCode, 5) << c.file.toStdString() << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(LoggedRequests(), before);
    EXPECT_EQ(State(0).profiles[0].count, 3);  // the demo profile is still there
}

// The requests the bus logged per address, in order.
std::map<int, QStringList> RequestsByAddress(const std::string& logPath) {
    // An address gets an entry with its first request, so count() is 0 for a station that was sent
    // nothing; the tests use that.
    std::map<int, QStringList> out;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        out[o["address"].toInt()] << o["command"].toString();
    }
    return out;
}

// SIGINT or SIGTERM during an apply: the command under way is finished, nothing more is sent,
// the report so far is printed and zr_cli exits 130.
TEST_F(ZrCliSettingsTest, AnInterruptedApplyStopsAfterTheCommandUnderWay) {
    Serve(7640, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Cli({"--model", "7640", "--save", File("hot.json")}).exitCode, 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        QFile::remove(QString::fromStdString(LogPath()));
        std::string error;
        auto log = RequestLog::Open(LogPath(), &error);
        ASSERT_TRUE(log) << error;
        bus.SetRequestLog(std::move(log));

        QProcess cli;
        cli.start(QStringLiteral(ZR_CLI_PATH),
                  {"--serial", QString::fromStdString(server.SlavePath()), "--model", "7640",
                   "--apply", File("hot.json"), "--range", "0-5"});
        ASSERT_TRUE(cli.waitForStarted());
        QByteArray progress;
        // The text may come in pieces, so it is collected until the marker is complete. A zr_cli
        // that ends early also ends the loop. waitForReadyRead() watches standard output here, and
        // its 100 ms limit has the loop look at standard error again even when standard output
        // stays quiet.
        while (!progress.contains("station 2 of 6") && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(100);
            progress += cli.readAllStandardError();
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 130);
        const QStringList lines =
            QString::fromLocal8Bit(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE((progress + cli.readAllStandardError())
                        .contains("interrupted: stopping after the command under way"));

        // One line per station, then the summary.
        ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
        const std::map<int, QStringList> sent = RequestsByAddress(LogPath());
        static const QRegularExpression kInterrupted(
            "^address 00(\\d): interrupted after (\\d+) of (\\d+) commands");
        // The signal may fall inside a station's commands or between two stations: the stations
        // before it are written, at most one is interrupted, the rest are not reached.
        int written = 0;
        int interrupted = 0;
        // Goes through the lines in address order and accepts only written stations, then at most
        // one interrupted, then those not reached. Since written stops growing after an
        // interruption, written == a fails for each later line, and a written station behind the
        // interrupted one lands in the last branch and fails there.
        for (int a = 0; a < 6; ++a) {
            const QRegularExpressionMatch m = kInterrupted.match(lines[a]);
            if (m.hasMatch()) {
                EXPECT_EQ(interrupted, 0) << lines.join('\n').toStdString();
                EXPECT_EQ(written, a) << lines.join('\n').toStdString();
                ++interrupted;
                const int accepted = m.captured(2).toInt();
                const int commands = m.captured(3).toInt();
                EXPECT_EQ(commands, 44);
                const QStringList toStation = sent.count(a) ? sent.at(a) : QStringList();
                const QStringList reads = SettingsReadPlan(StationModel::Ri7640);
                if (accepted == 0) {
                    // Stopped among the reads before the writes: nothing else went out.
                    EXPECT_LE(toStation.size(), reads.size());
                    // The signal may have come at any of the reads, so only their beginning is
                    // required to match: after 3 of them the list must equal the first 3 of the
                    // plan.
                    EXPECT_EQ(toStation, reads.mid(0, toStation.size()));
                } else if (accepted < commands) {
                    // The reads, the accepted writes (the one under way was finished) and, while
                    // profile mode may be on, the closing "C33", "C440".
                    const bool closing = accepted < 41;
                    // With 20 writes accepted the station has been sent the reads, those 20 and
                    // the two closing commands. From 41 on no closing is expected, so with 42 it
                    // is the reads and 42 writes with nothing added.
                    EXPECT_EQ(toStation.size(), reads.size() + accepted + (closing ? 2 : 0))
                        << toStation.join(' ').toStdString();
                    if (closing) {
                        EXPECT_EQ(toStation.mid(toStation.size() - 2),
                                  (QStringList{"C33", "C440"}));
                        EXPECT_TRUE(lines[a].contains("station left out of profile mode"))
                            << lines[a].toStdString();
                    }
                }
                EXPECT_FALSE(State(a).profileMode);
            } else if (written == a && IsWrittenLine(lines[a], a)) {
                ++written;
            } else {
                // No backup or progress of another station on a line of its own.
                EXPECT_EQ(lines[a], QString("address 00%1: not reached, stopped").arg(a));
                EXPECT_EQ(sent.count(a), 0u) << a;
            }
        }
        // Station 2 was under way when the signal went out.
        ASSERT_GE(written + interrupted, 2) << lines.join('\n').toStdString();
        ASSERT_LT(written, 6) << lines.join('\n').toStdString();
        // With one written and one interrupted, 6 - 1 - 1 = 4 are left, and the summary reads "1
        // written, 0 with differences, 0 failed, 0 skipped, 1 interrupted, 4 not reached". The
        // last two parts appear only when they are not zero.
        const int notReached = 6 - written - interrupted;
        QString summary =
            QString("%1 written, 0 with differences, 0 failed, 0 skipped").arg(written);
        if (interrupted) {
            summary += ", 1 interrupted";
        }
        if (notReached) {
            summary += QString(", %1 not reached").arg(notReached);
        }
        EXPECT_EQ(lines[6], summary);
    }
}

// SIGINT, or SIGHUP of a closed terminal, while a 7640 takes its profiles, in profile mode: the
// command under way is finished, then only the closing "C33", "C440" go out; the station ends out
// of profile mode, and its line says what it was left in.
TEST_F(ZrCliSettingsTest, AnApplyInterruptedAmongTheProfilesEndsOutOfProfileMode) {
    Serve(7640, {0});
    ASSERT_EQ(Cli({"--model", "7640", "--save", File("hot.json")}).exitCode, 0);
    const int reads = static_cast<int>(SettingsReadPlan(StationModel::Ri7640).size());
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGHUP");
        QFile::remove(QString::fromStdString(LogPath()));
        std::string error;
        auto log = RequestLog::Open(LogPath(), &error);
        ASSERT_TRUE(log) << error;
        bus.SetRequestLog(std::move(log));

        // The signal goes out with the reply to the 20th write, profile 7's.
        std::atomic<int> replies{0};
        // Atomic, because the tap runs while the test's own thread is blocked in
        // waitForFinished().
        std::atomic<qint64> pid{0};
        bus.SetReplyTap([&](int address, const ReplyWire&) {
            // The count passes reads + 20 once, so the signal goes out once. pid is 0 until the
            // process has started, and kill() with 0 would signal the test's own process group.
            if (address == 0 && ++replies == reads + 20 && pid > 0) {
                ::kill(static_cast<pid_t>(pid), signal);
            }
        });
        QProcess cli;
        cli.start(QStringLiteral(ZR_CLI_PATH),
                  {"--serial", QString::fromStdString(server.SlavePath()), "--model", "7640",
                   "--apply", File("hot.json")});
        ASSERT_TRUE(cli.waitForStarted());
        pid = cli.processId();
        ASSERT_TRUE(cli.waitForFinished(30000));
        // The tap refers to replies and pid, which end with this round, so it is taken off before
        // they go out of scope.
        bus.SetReplyTap({});
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 130);
        const QStringList lines =
            QString::fromLocal8Bit(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        static const QRegularExpression kInterrupted(
            "^address 000: interrupted after (\\d+) of 44 commands \\(accepted: .*; station left "
            "out of profile mode, hot air off, TempeLock not written, not saved to flash; backup: "
            ".*\\)$");
        const QRegularExpressionMatch m = kInterrupted.match(lines[0]);
        ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
        const int accepted = m.captured(1).toInt();
        // The write whose reply set off the signal counts as accepted, hence at least 20; a few
        // more may slip through before zr_cli notices.
        EXPECT_GE(accepted, 20);
        EXPECT_LT(accepted, 38);  // among the profiles

        const QStringList sent = RequestsByAddress(LogPath())[0];
        // For 20 accepted writes, index reads + 19 is the last of them, a CE1 command, and index
        // reads + 20 begins the closing C33, C440. The exact size rules out anything sent beyond
        // that.
        ASSERT_EQ(sent.size(), reads + accepted + 2) << sent.join(' ').toStdString();
        EXPECT_TRUE(sent[reads + accepted - 1].startsWith("CE1")) << sent.join(' ').toStdString();
        EXPECT_EQ(sent.mid(reads + accepted), (QStringList{"C33", "C440"}));
        EXPECT_FALSE(State(0).profileMode);
    }
}

// A saved file edited by hand with a key given twice, at every level of the file: refused with
// the key and its place named, and nothing sent to the station.
TEST_F(ZrCliSettingsTest, RepeatedKeysAtEveryLevelSendNothing) {
    Serve(7640, {0});
    ASSERT_EQ(Cli({"--model", "7640", "--save", File("hot.json")}).exitCode, 0);
    // Gives profile 1 a single point with air 50, so the first "air": 50 in the file is in
    // profiles[0].points[0], where the last case expects it. The file is then saved a second time
    // with this profile.
    Change(0, [](SimStationState& s) {
        s.profiles[0].count = 1;
        s.profiles[0].points[0] = {60, 150, 50};
    });
    ASSERT_EQ(Cli({"--model", "7640", "--save", File("hot.json")}).exitCode, 0);
    QFile saved(File("hot.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray json = saved.readAll();
    const int before = LoggedRequests();

    struct Case {
        const char* level;
        QByteArray from;
        QByteArray to;
        QString says;
    };
    // Each text is replaced by itself with one more key at its side, a key the file already has at
    // that level. The result still follows JSON's syntax, and a reader that kept only one of the
    // two values would drop the other unseen.
    const Case cases[] = {
        {"top", "\"format\":", "\"model\": \"3480\", \"format\":",
         "key \"model\" given twice in the top level"},
        {"value", "\"name\": \"TempeOffset\",", "\"name\": \"TempeOffset\", \"value\": -33,",
         "key \"value\" given twice in values[0]"},
        {"profile", "\"number\": 1,", "\"number\": 1, \"points\": [],",
         "key \"points\" given twice in profiles[0]"},
        {"point", "\"air\": 50,", "\"air\": 50, \"air\": 99,",
         "key \"air\" given twice in profiles[0].points[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        QByteArray edited = json;
        // The first occurrence is taken, which is why the messages name index 0. A text no longer
        // found fails the test instead of leaving the file unedited.
        const qsizetype at = edited.indexOf(c.from);
        ASSERT_GE(at, 0);
        edited.replace(at, c.from.size(), c.to);
        QFile out(File("edited.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(edited);
        out.close();
        for (const char* action : {"--apply", "--compare"}) {
            const CliRun run = Cli({"--model", "7640", action, File("edited.json")});
            EXPECT_EQ(run.exitCode, 5) << action;
            EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        }
    }
    EXPECT_EQ(LoggedRequests(), before);
}

// What is not a regular file, or is far larger than a settings file, is refused before a byte
// of it is read: a FIFO would hang, /dev/zero would never end.
TEST_F(ZrCliSettingsTest, FifosDevicesAndHugeFilesAreRefusedBeforeReading) {
    Serve(3480, {0});
    const QString fifo = File("pipe.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(File("big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 2 MiB, twice the limit of 1048576 bytes. resize() sets the length without any content being
    // written.
    ASSERT_TRUE(big.resize(2 * 1024 * 1024));
    big.close();
    struct Case {
        QString path;
        QString says;
    };
    const Case cases[] = {
        {fifo, "cannot read " + fifo + ": it is not a regular file"},
        {"/dev/zero", "cannot read /dev/zero: it is not a regular file"},
        {File("big.json"), "cannot read " + File("big.json") + ": it is larger than 1048576 bytes"},
        {dir.path(), "cannot read " + dir.path() + ": it is not a regular file"},
    };
    for (const Case& c : cases) {
        // Not through Cli(), whose limit is 60 s: a zr_cli that blocks on the FIFO or reads
        // /dev/zero without end is to be caught after 10 s.
        const CliRun run = RunCliProgram(QStringLiteral(ZR_CLI_PATH),
                                         {"--serial", QString::fromStdString(server.SlavePath()),
                                          "--model", "3480", "--apply", c.path},
                                         10000);
        EXPECT_EQ(run.exitCode, 5) << c.path.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.says)) << run.err.toStdString();
    }
    EXPECT_EQ(LoggedRequests(), 0);
}

// --dry-run reads each station and lists what an apply would send; only reads go out.
TEST_F(ZrCliSettingsTest, ADryRunListsTheCommandsAndSendsOnlyReads) {
    Serve(3310, {1, 2});
    // Only station 1 gets the offset 5, so the file agrees with station 1 and differs from station
    // 2, whose offset is 0.
    Change(1, [](SimStationState& s) { s.channels[0].offset = 5; });
    ASSERT_EQ(Cli({"--address", "1", "--model", "3310", "--save", File("a.json")}).exitCode, 0);
    QFile::remove(QString::fromStdString(LogPath()));
    std::string error;
    auto log = RequestLog::Open(LogPath(), &error);
    ASSERT_TRUE(log) << error;
    bus.SetRequestLog(std::move(log));

    const CliRun run =
        Cli({"--model", "3310", "--apply", File("a.json"), "--range", "1-2", "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 * 10 + 1) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address 001: dry run, nothing written, would send 9 commands");
    EXPECT_EQ(lines[1], "  C410");
    EXPECT_TRUE(lines[4].startsWith("  CC1")) << lines[4].toStdString();
    EXPECT_TRUE(
        lines[10].startsWith("address 002: dry run, nothing written, would send 9 "
                             "commands (TempeOffset: file 5, station 0)"))
        << lines[10].toStdString();
    EXPECT_EQ(lines[20], "0 written, 0 with differences, 0 failed, 0 skipped, 2 dry run");
    const std::map<int, QStringList> sent = RequestsByAddress(LogPath());
    for (const int a : {1, 2}) {
        ASSERT_EQ(sent.count(a), 1u);
        EXPECT_EQ(sent.at(a), QStringList(SettingsReadPlan(StationModel::Ro3310)));
    }
    EXPECT_EQ(State(2).channels[0].offset, 0);
    // A backup belongs to a write, so a dry run must not leave one beside the file.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.backup-*"}).isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
