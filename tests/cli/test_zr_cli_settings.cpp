/*
 * Runs zr_cli with --save, --compare and --apply against simulated stations and checks its output,
 * its exit code, the state of the stations and the requests they received. A test calls Serve()
 * first, which adds the stations, opens the request log and starts the server; Cli() then puts the
 * port in front of the arguments. Exit code 0 means done, 1 that a station was skipped or failed,
 * 2 bad arguments, 4 differences, 5 a file that could not be used and 130 an interruption.
 * Counting the log before and after a run shows whether a refused file sent anything.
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

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "file_size_limit.h"
#include "read_only_folder.h"

#include "pty_server.h"
#include "request_log.h"
#include "sim_bus.h"

namespace {

// zr_cli against simulated stations on a pseudo-terminal, with the bus's request log in a file.
class ZrCliSettingsTest : public ::testing::Test {
  protected:
    // Adds stations of one model, then the log, then starts the server. The log is in place before
    // the first request can come, so the counts taken from it are complete. The function returns
    // nothing because the ASSERT macros need that.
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
        // The path is put in front first and the option second, so the list begins with "--serial"
        // followed by the path.
        arguments.prepend(QString::fromStdString(server.SlavePath()));
        arguments.prepend(QStringLiteral("--serial"));
        return RunCliProgram(QStringLiteral(ZR_CLI_PATH), arguments, 60000, std::move(childSetup));
    }

    std::string LogPath() const { return dir.filePath("requests.jsonl").toStdString(); }
    // The log holds one request on each line. A log that cannot be opened counts as 0 lines.
    int LoggedRequests() const {
        std::ifstream in(LogPath());
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }
    QString File(const char* name) const { return dir.filePath(name); }
    // Edits a station behind the program's back, as if someone had changed it at the device. The
    // test fails here if the address has no station.
    void Change(int address, const std::function<void(SimStationState&)>& edit) {
        ASSERT_TRUE(bus.WithStation(address, [&](SimStation& s) { edit(s.State()); }));
    }
    // Returns a copy taken inside the callback, so the caller can look at it later without
    // reaching into the bus. Without a station at the address the copy keeps its default values.
    SimStationState State(int address) {
        SimStationState copy;
        bus.WithStation(address, [&](SimStation& s) { copy = s.State(); });
        return copy;
    }

    QTemporaryDir dir;
    SimBus bus;
    // Declared after the bus that it is given, so it is destroyed first and does not outlive it.
    PtyServer server{bus};
};

TEST_F(ZrCliSettingsTest, SaveCompareApplyFromTheShell) {
    Serve(3480, {2});
    // Sets values that differ from each other, so a mix-up of channels or shortcuts would show.
    // The offset of -7 also covers a negative number.
    Change(2, [](SimStationState& s) {
        s.channels[0].offset = -7;
        s.channels[1].shortcutTemp = {220, 330, 440};
    });

    const CliRun saved = Cli({"--address", "2", "--model", "3480", "--save", File("line.json")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    QFile file(File("line.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // Channels and shortcuts are counted from 1 in the file, so channels[1] appears as Channel2
    // and its third temperature as shortcut 3.
    EXPECT_TRUE(json.contains("\"Channel2 TempeShortCut 3\"")) << json.toStdString();

    CliRun same = Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();

    // One changed value is enough for exit code 4, while the comparison before it, with an
    // unchanged station, gave 0.
    Change(2, [](SimStationState& s) { s.channels[0].offset = 4; });
    const CliRun compared =
        Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(compared.exitCode, 4) << compared.err.toStdString();
    // A star marks a setting that differs, and the line names both values. Settings that agree are
    // listed as well, with a blank in place of the star.
    EXPECT_TRUE(compared.out.contains("* Channel1 TempeOffset: file -7, station 4"))
        << compared.out.toStdString();
    EXPECT_TRUE(compared.out.contains("  Channel1 ShutdownDelay:"));

    const CliRun applied = Cli({"--address", "2", "--model", "3480", "--apply", File("line.json")});
    EXPECT_EQ(applied.exitCode, 0) << applied.out.toStdString() << applied.err.toStdString();
    EXPECT_TRUE(applied.out.contains("address 002: written and verified"))
        << applied.out.toStdString();
    // The station, which held 4, is back at the -7 of the file. This is read from the simulation
    // and does not rely on the message of zr_cli.
    EXPECT_EQ(State(2).channels[0].offset, -7);
}

TEST_F(ZrCliSettingsTest, ARangeReportsTheStationThatDoesNotAnswer) {
    Serve(3310, {5, 6, 7});
    // The delay of 99 goes into the file through station 5, so finding it later in station 7 shows
    // that it came from there.
    Change(5, [](SimStationState& s) { s.channels[0].shutdownDelay = 99; });
    ASSERT_EQ(Cli({"--address", "5", "--model", "3310", "--save", File("a.json")}).exitCode, 0);
    // The fault is set only after the save, so the file comes from a bus without faults.
    bus.WithStation(6, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });

    const CliRun run = Cli({"--model", "3310", "--apply", File("a.json"), "--range", "5-7"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Three stations and the summary make four lines.
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address 005: written and verified");
    EXPECT_TRUE(lines[1].startsWith("address 006: no answer, skipped")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "address 007: written and verified");
    EXPECT_EQ(lines[3], "2 written, 0 with differences, 0 failed, 1 skipped");
    // Station 7 was written although station 6 before it gave no answer: the range goes on after a
    // skipped station.
    EXPECT_EQ(State(7).channels[0].shutdownDelay, 99);
    EXPECT_TRUE(run.err.contains("station 3 of 3 (address 007)")) << run.err.toStdString();
}

TEST_F(ZrCliSettingsTest, RefusedFilesSendNothing) {
    Serve(3420, {0});
    ASSERT_EQ(Cli({"--model", "3420", "--save", File("good.json")}).exitCode, 0);
    QFile good(File("good.json"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray json = good.readAll();
    // Writes a file into the test folder and returns its path, so it can be used right inside the
    // table of cases. The file is closed when the lambda returns, before zr_cli opens it.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return File(name);
    };
    QByteArray outOfRange = json;
    // Changes one delay from 30 to 300, beyond the limit of 120. The pattern includes the line
    // break and the indentation of the saved file, since the value stands on the line after the
    // name.
    outOfRange.replace("\"name\": \"ShutdownDelay\",\n            \"value\": 30",
                       "\"name\": \"ShutdownDelay\",\n            \"value\": 300");
    // If the layout of the file or the value of 30 changes, the pattern matches nothing; the test
    // then stops here and does not apply an unchanged file.
    ASSERT_NE(outOfRange, json);
    // Counted after the save above, which sent requests of its own.
    const int before = LoggedRequests();

    struct Case {
        QStringList arguments;
        QString message;
    };
    // The files are written while this table is built. The cases are a wrong model, a file cut in
    // half, a value out of range, a missing file and an unknown key; the last works on a copy of
    // the text, because replace() changes the array it is called on.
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
    // The same count as before the five runs means that each file was refused before anything went
    // to the station.
    EXPECT_EQ(LoggedRequests(), before);
}

TEST(ZrCliSettingsArguments, BadCombinationsExitTwo) {
    // The cases are a missing model, an unknown model, a save together with a command, a range
    // with --compare, a range that runs backwards and two actions at once. No station is needed,
    // since the arguments are refused first.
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
        // The exit code is only meaningful after the process has ended, so the test stops here if
        // it does not end within 10 s.
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 2) << arguments.join(' ').toStdString();
    }
}

// A station of another model in the range takes the first commands and refuses the limits: it
// is reported with how far the writes came, apart from the stations written and the skipped.
TEST_F(ZrCliSettingsTest, AStationThatFailsHalfWayIsCountedApart) {
    Serve(3420, {5, 7});
    // Serve() gives all its stations the same model, so the odd one between them is added
    // directly.
    ASSERT_TRUE(bus.AddStation(3310, 6));
    ASSERT_EQ(Cli({"--address", "5", "--model", "3420", "--save", File("a.json")}).exitCode, 0);

    const CliRun run = Cli({"--model", "3420", "--apply", File("a.json"), "--range", "5-7"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address 005: written and verified");
    // The three accepted commands are listed at the end of the line, and the fourth, which was
    // refused, is named with its reason. Together they tell the user how far the station was
    // changed.
    EXPECT_TRUE(
        lines[1].startsWith("address 006: failed after 3 of 9 commands (CC1480150 refused: "))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("; accepted: C410, C431, C420)")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "address 007: written and verified");
    // The station counts as failed and not as skipped, because it did take some of the writes.
    EXPECT_EQ(lines[3], "2 written, 0 with differences, 1 failed, 0 skipped");
}

// A save goes to a temporary file beside the target and is renamed over it only when every
// write, the flush and the close went well: a failed save leaves the old file.
TEST_F(ZrCliSettingsTest, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    Serve(3310, {0});
    // The target gets a folder of its own, so the listing of that folder below holds nothing but
    // the saved file and whatever a failed save might leave behind.
    QDir(dir.path()).mkdir("out");
    const QString target = dir.filePath("out/line.json");
    ASSERT_EQ(Cli({"--model", "3310", "--save", target}).exitCode, 0);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray old = saved.readAll();
    saved.close();
    // The station now differs from the saved file. Without this change a save that did go through
    // would write the same settings, and the comparison with the old bytes could miss it.
    Change(0, [](SimStationState& s) { s.channels[0].offset = 9; });

    // A way to make a save fail, with the message it must give. The child setup is handed on to
    // Cli(), and the flag asks for the folder to be read-only during the run.
    struct Case {
        const char* what;
        QString path;
        std::function<void()> childSetup;
        bool readOnly;
        QString message;
    };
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
            // Stays empty except for the case that asks for it. The guard lives only in this
            // block, so it is gone before the checks below and before the next case.
            std::optional<ReadOnlyFolder> readOnly;
            if (c.readOnly) {
                readOnly.emplace(dir.filePath("out"));
            }
            run = Cli({"--model", "3310", "--save", c.path}, c.childSetup);
        }
        EXPECT_EQ(run.exitCode, 5) << c.what << ": " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.what << ": " << run.err.toStdString();
        // The success message must not appear beside the error.
        EXPECT_FALSE(run.out.contains("saved to")) << c.what;
        QFile now(target);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), old) << c.what;
        // Hidden files are listed too, so a temporary file left behind under a name with a leading
        // dot would be found.
        EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"line.json"})
            << c.what;
    }
    // A save that renamed its temporary file over the device would have turned it into a regular
    // file, so it must still be a character device.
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
    // Makes a copy of the good file with only its first profile edited. Qt's JSON types hand out
    // values, so the changed profile has to be put back into the list and the list back into the
    // object, or the edit would be lost.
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
    // The first case keeps the list but under a misspelt key, the second drops it and the third
    // sets it to null. None of them may be read as an empty list, which would delete the profile.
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
    // Profile 1 still has its three points, so the refusal came before any change to it.
    EXPECT_EQ(State(0).profiles[0].count, 3);  // the demo profile is still there
}

// The requests the bus logged per address, in order.
std::map<int, QStringList> RequestsByAddress(const std::string& logPath) {
    // An address gets an entry only with its first request, so one that was never asked is missing
    // from the map and count() gives 0 for it.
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
        // Each signal gets a new log, so the requests of the save and of the earlier pass are not
        // counted. The old file is removed before the new one is opened under the same path.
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
        // Waits until zr_cli announces the second station, so the signal finds the first one
        // finished. The loop also ends if the process does, or it would wait forever for a text
        // that no longer comes.
        while (!progress.contains("station 2 of 6") && cli.state() == QProcess::Running) {
            cli.waitForReadyRead(100);
            progress += cli.readAllStandardError();
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        // 130 is the shell's usual code for an end by SIGINT, 128 + 2. SIGTERM gives the same
        // number here, not 128 + 15.
        EXPECT_EQ(cli.exitCode(), 130);
        const QStringList lines =
            QString::fromLocal8Bit(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The message may have arrived with the last part read in the loop or after it, so both
        // parts are searched together.
        EXPECT_TRUE((progress + cli.readAllStandardError())
                        .contains("interrupted: stopping after the command under way"));

        // One line per station, then the summary.
        ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
        const std::map<int, QStringList> sent = RequestsByAddress(LogPath());
        static const QRegularExpression kInterrupted(
            "^address 00(\\d): interrupted after (\\d+) of (\\d+) commands");
        // Stays -1 until the interrupted station is found, and so splits the list: stations before
        // it must be written and verified, those after it not reached.
        int interruptedAt = -1;
        for (int a = 0; a < 6; ++a) {
            const QRegularExpressionMatch m = kInterrupted.match(lines[a]);
            if (m.hasMatch()) {
                interruptedAt = a;
                const int accepted = m.captured(2).toInt();
                const int commands = m.captured(3).toInt();
                EXPECT_EQ(commands, 44);
                const QStringList toStation = sent.count(a) ? sent.at(a) : QStringList();
                // With 10 accepted commands the station must have received 11 requests. If all 44
                // were accepted the count is not checked, since the signal then came after the
                // last write.
                if (accepted < commands) {
                    // The first read and the accepted writes: the one under way was finished.
                    EXPECT_EQ(toStation.size(), 1 + accepted) << toStation.join(' ').toStdString();
                }
            } else if (interruptedAt < 0) {
                EXPECT_EQ(lines[a], QString("address 00%1: written and verified").arg(a));
            } else {
                EXPECT_EQ(lines[a], QString("address 00%1: not reached, stopped").arg(a));
                // A station reported as not reached must not have received a single request.
                EXPECT_EQ(sent.count(a), 0u) << a;
            }
        }
        // The first station was done when the signal was sent, so the interruption can be at
        // address 1 at the earliest. The check also fails if no line reported an interruption.
        ASSERT_GE(interruptedAt, 1) << lines.join('\n').toStdString();
        // The three numbers add up to the six stations: an interruption at address 2 gives 2
        // written, 1 interrupted and 3 not reached.
        EXPECT_EQ(lines[6], QString("%1 written, 0 with differences, 0 failed, 0 skipped, "
                                    "1 interrupted, %2 not reached")
                                .arg(interruptedAt)
                                .arg(5 - interruptedAt));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is made before the tests and outlives them, as the tests use
    // QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
