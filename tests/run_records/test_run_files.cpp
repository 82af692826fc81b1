// The run folder: samples with CR LF, a summary written as the run goes, read back strictly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <optional>
#include <vector>

#include "file_size_limit.h"
#include "read_only_folder.h"
#include "run_files.h"
#include "run_store.h"
#include "run_writer.h"

namespace {

// A fixed offset of one hour from UTC, so the expected folder name and the "+01:00" times do not
// depend on the time zone of the machine. Month, day, hour, minute and second are single digits,
// so a missing leading zero would show in the names.
const QDateTime kStart(QDate(2026, 3, 5), QTime(8, 7, 9), QTimeZone(3600));

// The two points last 10 s each, which gives the 20 s total, and reach 150 and then 200. From 100
// at the start the plan therefore climbs 5 per second throughout, and a sample of 100 + 5 t has
// deviation 0. The record carries no samples: the tests add them through the writer.
RunRecord NewRun() {
    RunRecord r;
    r.station = {QStringLiteral("7640"),  3, QStringLiteral("RS232"), QStringLiteral("SN-0042"),
                 QStringLiteral("V1.02"), 0};
    r.profileNumber = 5;
    r.points = {{10, 150, 50}, {10, 200, 60}};
    r.started = kStart;
    r.note = QStringLiteral("board 17, U3");
    return r;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller, not as an error here.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RunFolder : public ::testing::Test {
  protected:
    // gtest builds the fixture anew for each test, so runs with the same start time and profile do
    // not collide across tests. The folder is removed by the destructor.
    QTemporaryDir dir_;
};

TEST_F(RunFolder, SamplesAndSummaryOfACompletedRun) {
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), NewRun())) << w.lastError().toStdString();
    EXPECT_EQ(w.folder(), dir_.path() + "/runs/2026-03-05_08-07-09_profile05");
    // The sample at 15 s is 3 above its planned 175, so the largest deviation has one known value
    // and place. It stays inside the tolerance and the run still passes.
    for (int t = 1; t <= 20; ++t) {
        // Planned: 100 + 5 t up to 10 s, then 150 + 5 (t - 10).
        ASSERT_TRUE(w.AddSample({t, 100 + 5 * t + (t == 15 ? 3 : 0), 50}));
    }
    ASSERT_TRUE(w.Finish(RunEnd::Completed, kStart.addSecs(21)));
    ASSERT_TRUE(w.WriteReport()) << w.lastError().toStdString();

    const QByteArray csv = Read(w.folder() + "/samples.csv");
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 22);  // header, 20 rows, nothing after the last CR LF
    EXPECT_EQ(lines[0], "time,planned,actual,air,deviation\r");
    EXPECT_EQ(lines[1], "1,105.0,105,50,0.0\r");
    EXPECT_EQ(lines[15], "15,175.0,178,50,3.0\r");
    EXPECT_EQ(lines[21], "");
    // Splitting at LF gave 22 pieces, so there are 21 LFs; 21 CR LF pairs then mean that no line
    // ends in a bare LF.
    EXPECT_EQ(csv.count("\r\n"), 21);

    const QJsonObject s = QJsonDocument::fromJson(Read(w.folder() + "/summary.json")).object();
    EXPECT_EQ(s["station"]["serial"].toString(), "SN-0042");
    EXPECT_EQ(s["station"]["unit"].toString(), "C");
    EXPECT_EQ(s["profile"]["totalTime"].toInt(), 20);
    EXPECT_EQ(s["run"]["started"].toString(), "2026-03-05T08:07:09+01:00");
    EXPECT_EQ(s["run"]["ended"].toString(), "2026-03-05T08:07:30+01:00");
    EXPECT_EQ(s["run"]["end"].toString(), "completed");
    EXPECT_EQ(s["run"]["samples"].toInt(), 20);
    EXPECT_EQ(s["note"].toString(), "board 17, U3");
    EXPECT_TRUE(s["verdict"]["pass"].toBool());
    EXPECT_EQ(s["verdict"]["maxDeviation"].toDouble(), 3.0);
    EXPECT_EQ(s["verdict"]["maxDeviationAt"].toInt(), 15);

    StoredRun back;
    QString error;
    ASSERT_TRUE(LoadRun(w.folder(), &back, &error)) << error.toStdString();
    EXPECT_EQ(back.record.samples.size(), 20u);
    EXPECT_EQ(back.record.end, RunEnd::Completed);
    EXPECT_EQ(back.record.started, kStart);
    EXPECT_EQ(back.record.station.address, 3);
    EXPECT_TRUE(back.verdict.pass);
    EXPECT_EQ(back.verdict.reason, w.Verdict().reason);

    // The report is part of the evidence: cut short, the record is no longer a pass.
    QFile pdf(w.folder() + "/report.pdf");
    // Half the file loses the PDF's end marker. The intact folder has to be loaded before this,
    // and the second load still succeeds: damage to the report changes the verdict, not whether
    // the run can be read.
    ASSERT_TRUE(pdf.resize(pdf.size() / 2));
    ASSERT_TRUE(LoadRun(w.folder(), &back, &error)) << error.toStdString();
    EXPECT_FALSE(back.verdict.pass);
    EXPECT_TRUE(back.verdict.reason.startsWith("record incomplete: "))
        << back.verdict.reason.toStdString();
}

// A console killed in the middle of a run leaves a record that reads back and says so.
TEST_F(RunFolder, AKilledConsoleLeavesARecordThatDidNotFinish) {
    // Spelled out because the writer lives in the child process, where the parent cannot ask it
    // for its folder.
    const QString folder = dir_.path() + "/runs/2026-03-05_08-07-09_profile05";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunWriter w;
        bool ok = w.Start(dir_.path(), NewRun());
        for (int t = 1; t <= 12; ++t) {
            // AddSample stands left of && so that it runs for each sample even after an earlier
            // failure. Failed gtest assertions in the child would not reach the parent, so the
            // result travels as an exit code instead.
            ok = w.AddSample({t, 100 + 5 * t, 50}) && ok;
        }
        if (!ok) {
            _exit(3);
        }
        // SIGKILL cannot be caught: no destructor runs and no buffer in the process is flushed.
        // The parent finds only what the writer had already handed to the system, without a
        // Finish.
        kill(getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WTERMSIG means something only for a child ended by a signal, so this is asserted first. Exit
    // code 3 in the message means the writer failed, 4 that the child outlived its own kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    StoredRun back;
    QString error;
    ASSERT_TRUE(LoadRun(folder, &back, &error)) << error.toStdString();
    EXPECT_EQ(back.record.end, RunEnd::NotFinished);
    EXPECT_FALSE(back.record.ended.isValid());
    EXPECT_EQ(back.record.samples.size(), 12u);
    EXPECT_FALSE(back.verdict.pass);
    EXPECT_EQ(back.verdict.reason, "the run did not complete: did not finish");
    const QJsonObject s = QJsonDocument::fromJson(Read(folder + "/summary.json")).object();
    EXPECT_EQ(s["run"]["endText"].toString(), "did not finish");
    // Finish never ran in the child, so the count of 12 cannot depend on it.
    EXPECT_EQ(s["run"]["samples"].toInt(), 12);
}

TEST_F(RunFolder, ASecondRunInTheSameSecondGetsItsOwnFolder) {
    RunWriter a;
    RunWriter b;
    ASSERT_TRUE(a.Start(dir_.path(), NewRun()));
    // Same start time and same profile give the same folder name while the first writer is still
    // open; the second takes the suffix "_2" rather than sharing or failing.
    ASSERT_TRUE(b.Start(dir_.path(), NewRun()));
    EXPECT_EQ(b.folder(), a.folder() + "_2");
}

// Runs started at the same moment by separate programs race for the folder name: each gets a
// folder of its own.
TEST_F(RunFolder, RunsStartedAtOnceInSeparateProcessesAllGetFolders) {
    constexpr int kRuns = 6;
    // The pipe is a starting gate: each child blocks reading it, and nothing is ever written. The
    // read returns 0 once no write end is left open.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kRuns; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child inherits a copy of the write end. One that kept it would hold the pipe
            // open and leave itself and the others waiting forever.
            close(ready[1]);
            char go = 0;
            [[maybe_unused]] const ssize_t n = read(ready[0], &go, 1);  // all start together
            RunWriter w;
            // _exit skips destructors, so a child does not remove the temporary folder it shares
            // with the parent and its siblings.
            _exit(w.Start(dir_.path(), NewRun()) ? 0 : 1);
        }
        children.push_back(child);
    }
    close(ready[0]);
    close(ready[1]);  // wakes every child at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QStringList folders =
        QDir(dir_.path() + "/runs").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Six successes alone would not show that two runs shared a folder; six distinct folders do.
    EXPECT_EQ(folders.size(), kRuns) << folders.join(' ').toStdString();
    for (const QString& f : folders) {
        StoredRun back;
        QString error;
        EXPECT_TRUE(LoadRun(dir_.path() + "/runs/" + f, &back, &error)) << error.toStdString();
    }
}

// Where the recording folder cannot take runs they go to $XDG_DATA_HOME/zr_tool/runs; where
// that fails too, the failure is said and nothing claims to be written.
TEST_F(RunFolder, AnUnwritableFolderFallsBackToTheUsersDataFolder) {
    // A regular file stands where a folder is needed, so nothing can be created beneath it, even
    // by root, whom permission bits would not stop.
    QFile blocker(dir_.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
    RunWriter moved;
    EXPECT_TRUE(moved.Start(dir_.path() + "/file", NewRun())) << moved.lastError().toStdString();
    EXPECT_EQ(moved.folder(), dir_.path() + "/data/zr_tool/runs/2026-03-05_08-07-09_profile05");

    // Now the fallback lies beneath the same file, so both places fail.
    qputenv("XDG_DATA_HOME", (dir_.path() + "/file/data").toLocal8Bit());
    RunWriter w;
    EXPECT_FALSE(w.Start(dir_.path() + "/file", NewRun()));
    // Restored before the remaining checks, so later tests see the old value. A variable that was
    // not set comes back as empty, which the XDG convention treats the same way.
    qputenv("XDG_DATA_HOME", oldData);
    // The message names the recording folder the user chose, not the fallback that failed after
    // it.
    EXPECT_TRUE(w.lastError().startsWith("cannot create the folder " + dir_.path() + "/file/runs"))
        << w.lastError().toStdString();
    EXPECT_FALSE(w.AddSample({1, 100, 50}));
}

// Rows that cannot be written leave a gap that the record names; the verdict is then "record
// incomplete", and the rows after it start on lines of their own.
TEST_F(RunFolder, SamplesThatCannotBeWrittenAreAGapAndNoPass) {
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), NewRun()));
    const QString samples = w.folder() + "/samples.csv";
    for (int t = 1; t <= 20; ++t) {
        const bool lost = t >= 5 && t < 9;
        // Held in an optional declared outside the if, so the folder stays read-only through
        // AddSample and is released by reset() before the next sample.
        std::optional<ReadOnlyFolder> readOnly;
        if (lost) {
            QFile::setPermissions(samples, QFileDevice::ReadOwner);
            readOnly.emplace(w.folder());
            // Permission bits do not bind root, so the test is skipped where the refusal cannot be
            // set up.
            if (!readOnly->Holds()) {
                GTEST_SKIP() << "writes cannot be refused here";
            }
        }
        EXPECT_EQ(w.AddSample({t, 100 + 5 * t, 50}), !lost) << t;
        readOnly.reset();
        QFile::setPermissions(samples, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ASSERT_TRUE(w.Finish(RunEnd::Completed, kStart.addSecs(21)));
    // Four failed rows in succession, 5 to 8 s, become one fault named by its first and last
    // second. The written samples are all on plan, so the gap alone costs the pass.
    EXPECT_EQ(w.record().faults, QStringList{"samples from 5 s to 8 s not written"});
    EXPECT_FALSE(w.Verdict().pass);
    EXPECT_EQ(w.Verdict().reason, "record incomplete: samples from 5 s to 8 s not written");

    StoredRun back;
    QString error;
    ASSERT_TRUE(LoadRun(w.folder(), &back, &error)) << error.toStdString();
    EXPECT_EQ(back.record.samples.size(), 16u);
    // 1 to 4 s fill indexes 0 to 3, so the first row after the gap is at index 4.
    EXPECT_EQ(back.record.samples[4].time, 9);
    EXPECT_FALSE(back.verdict.pass);
}

struct BadSummary {
    const char* name;
    const char* path;  // key to damage, as "object/key"
    QJsonValue value;  // undefined: remove the key
    const char* error;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const BadSummary& b, std::ostream* os) {
    *os << b.name;
}

class SummaryReading : public ::testing::TestWithParam<BadSummary> {};

// Starts from a valid summary and damages one key, so the error can only be about that key. The
// message is compared in full.
TEST_P(SummaryReading, NamesTheKeyAtFault) {
    const BadSummary& b = GetParam();
    RunRecord r = NewRun();
    QJsonObject root = RunSummaryJson(r, JudgeRun(r));
    const QStringList path = QString::fromLatin1(b.path).split('/');
    QJsonObject inner = root[path[0]].toObject();
    if (b.value.isUndefined()) {
        inner.remove(path[1]);
    } else {
        inner[path[1]] = b.value;
    }
    // toObject() returned a copy, so the change reaches the summary only when it is stored back.
    root[path[0]] = inner;
    RunRecord out;
    QString error;
    EXPECT_FALSE(ReadRunSummary(QJsonDocument(root).toJson(), &out, &error));
    EXPECT_EQ(error.toStdString(), b.error);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SummaryReading,
    ::testing::Values(BadSummary{"MissingTolerance", "judging/tolerance", QJsonValue::Undefined,
                                 "missing key \"tolerance\""},
                      BadSummary{"TextAddress", "station/address", QJsonValue("3"),
                                 "key \"address\" is not a whole number"},
                      BadSummary{"UnknownEnd", "run/end", QJsonValue("exploded"),
                                 "key \"end\" holds the unknown \"exploded\""},
                      BadSummary{"UnitK", "station/unit", QJsonValue("K"),
                                 "key \"unit\" is neither C nor F"},
                      BadSummary{"BadStart", "run/started", QJsonValue("yesterday"),
                                 "key \"started\" is not a time"}),
    [](const ::testing::TestParamInfo<BadSummary>& info) { return info.param.name; });

// A full disk lets a row in only half-way: it is cut off again, so the next row does not run
// into it, and the lost row is a gap.
TEST_F(RunFolder, ARowCutByAFullDiskIsCutOffAgain) {
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), NewRun()));
    ASSERT_TRUE(w.AddSample({1, 105, 50}));
    const QString samples = w.folder() + "/samples.csv";
    {
        // The row "2,110.0,110,50,0.0" with CR LF takes 20 bytes and only 5 fit, so "2,110" could
        // reach the file. Left there, the next row would make it "2,1103,115.0,115,50,0.0". The
        // limit ends with this block.
        const FileSizeLimit full(static_cast<rlim_t>(QFileInfo(samples).size() + 5));
        ASSERT_TRUE(full.Holds());
        EXPECT_FALSE(w.AddSample({2, 110, 50}));
        EXPECT_TRUE(w.lastError().startsWith("cannot append to " + samples))
            << w.lastError().toStdString();
    }
    ASSERT_TRUE(w.AddSample({3, 115, 50}));
    ASSERT_TRUE(w.Finish(RunEnd::StoppedByUser, kStart.addSecs(4)));
    // A gap of one row is still written as a range, with the same second at both ends.
    EXPECT_EQ(w.record().faults, QStringList{"samples from 2 s to 2 s not written"});
    EXPECT_EQ(Read(samples),
              "time,planned,actual,air,deviation\r\n1,105.0,105,50,0.0\r\n"
              "3,115.0,115,50,0.0\r\n");
}

// A run of the station's tenths: the live verdict judges them (at whole seconds this run is
// 14 C off from 10 s on), the files keep them, and the record read back is judged the same.
RunRecord TenthsRun() {
    RunRecord r = NewRun();
    r.id = QStringLiteral("7d1c0a52-5b7e-4a49-9d43-1f0e2c9b6a10");
    r.judging.threshold = 100;
    for (int x = 0; x < 20; ++x) {
        // x.9 s; planned there is 104.5 + 5 x: 9.5 above it, 11.5 at 15.9 s.
        r.samples.push_back({x, 5 * x + 114 + (x == 15 ? 2 : 0), 50, 10 * x + 9});
    }
    return r;
}

TEST_F(RunFolder, TheStationsTenthsAreKeptAndJudgedTheSameWhenReadBack) {
    RunRecord r = TenthsRun();
    std::vector<RunSample> samples;
    // Takes the samples out of the record, so that they enter one by one through AddSample as in a
    // live run and remain here to compare with.
    samples.swap(r.samples);
    RunWriter w;
    ASSERT_TRUE(w.Start(dir_.path(), r));
    for (const RunSample& sample : samples) {
        ASSERT_TRUE(w.AddSample(sample));
    }
    ASSERT_TRUE(w.Finish(RunEnd::Completed, kStart.addSecs(21)));
    ASSERT_TRUE(w.WriteReport()) << w.lastError().toStdString();
    const RunVerdict live = w.Verdict();
    ASSERT_TRUE(live.firstOutsideAt.has_value());
    EXPECT_DOUBLE_EQ(*live.firstOutsideAt, 15.9);
    EXPECT_EQ(live.reason.toStdString(),
              "outside +-10 C from 15.9 s for 1 s; largest deviation +11.5 C at 15.9 s");

    const QList<QByteArray> lines = Read(w.folder() + "/samples.csv").split('\n');
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[1], "0.9,104.5,114,50,9.5\r");
    EXPECT_EQ(lines[16], "15.9,179.5,191,50,11.5\r");

    const QJsonObject s = QJsonDocument::fromJson(Read(w.folder() + "/summary.json")).object();
    EXPECT_EQ(s["id"].toString(), r.id);
    EXPECT_EQ(s["run"]["lastTime"].toDouble(), 19.9);
    EXPECT_EQ(s["verdict"]["firstOutsideAt"].toDouble(), 15.9);
    EXPECT_EQ(s["verdict"]["maxDeviationAt"].toDouble(), 15.9);
    ASSERT_TRUE(live.aboveThresholdSeconds.has_value());
    // The summary keeps one decimal, so the live value is rounded the same way before comparing.
    EXPECT_EQ(s["verdict"]["aboveThresholdSeconds"].toDouble(),
              std::round(*live.aboveThresholdSeconds * 10) / 10);
    // A whole number here would let the test pass even if the tenths were lost.
    EXPECT_NE(std::fmod(*live.aboveThresholdSeconds, 1.0), 0.0);

    StoredRun back;
    QString error;
    ASSERT_TRUE(LoadRun(w.folder(), &back, &error)) << error.toStdString();
    EXPECT_EQ(back.record.id, r.id);
    ASSERT_EQ(back.record.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(back.record.samples[i].tenths, samples[i].tenths) << i;
        EXPECT_EQ(back.record.samples[i].time, samples[i].time) << i;
    }
    EXPECT_EQ(back.verdict.pass, live.pass);
    EXPECT_EQ(back.verdict.reason, live.reason);
    EXPECT_EQ(back.verdict.firstOutsideAt, live.firstOutsideAt);
    // Compared without rounding, unlike the summary's value above: the verdict read back must
    // match the live one exactly.
    EXPECT_EQ(back.verdict.aboveThresholdSeconds, live.aboveThresholdSeconds);
    EXPECT_DOUBLE_EQ(back.verdict.outsideSeconds, live.outsideSeconds);
}

// Files of whole seconds, from before the tenths were kept, still read, without tenths.
TEST(RunSamples, WholeSecondsStillReadAndATimeIsOneTenthAtMost) {
    std::vector<RunSample> s;
    QString error;
    ASSERT_TRUE(
        ReadRunSamples("time,planned,actual,air,deviation\r\n7,135.0,130,50,-5.0\r\n"
                       "8.4,142.0,140,50,-2.0\r\n",
                       &s, &error))
        << error.toStdString();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].time, 7);
    // -1 marks a time given in whole seconds. It is not 70, so the two kinds of file stay
    // distinguishable.
    EXPECT_EQ(s[0].tenths, -1);
    EXPECT_EQ(s[1].time, 8);
    EXPECT_EQ(s[1].tenths, 84);
    for (const char* time : {"8.45", "8.", ".4", "-1", "8,4", "8.x", " 8"}) {
        // The rest of the row is the one accepted above with 8.4, so only the time can be the
        // reason for refusal.
        const QByteArray csv =
            QByteArray("time,planned,actual,air,deviation\r\n") + time + ",142.0,140,50,-2.0\r\n";
        EXPECT_FALSE(ReadRunSamples(csv, &s, &error)) << time;
        EXPECT_EQ(error, "line 2 is not a sample") << time;
    }
}

// A cut line may look like a sample ("2,110.0,11" of "2,110.0,110,...") and is refused, last
// line or not; so is every line that does not parse.
TEST(RunSamples, ALineThatIsCutOrDoesNotParseIsRefused) {
    std::vector<RunSample> s;
    QString error;
    // The last row lost ".0" and its CR LF, yet its five fields still read as numbers; only the
    // missing line end gives it away.
    EXPECT_FALSE(ReadRunSamples(
        "time,planned,actual,air,deviation\r\n1,105.0,105,50,0.0\r\n2,110.0,110,50,0", &s, &error));
    EXPECT_EQ(error, "line 3 does not end with CR LF");
    // Here the first row was cut after "50" and the next ran into it, making "502" and eight
    // fields. The line does end with CR LF, so the parsing of the fields has to refuse it.
    EXPECT_FALSE(ReadRunSamples(
        "time,planned,actual,air,deviation\r\n1,105.0,105,502,110.0,110,50,0.0\r\n", &s, &error));
    EXPECT_EQ(error, "line 2 is not a sample");
    EXPECT_FALSE(
        ReadRunSamples("time,planned,actual,air,deviation\r\n1,1x5.0,105,50,0.0\r\n", &s, &error));
    EXPECT_EQ(error, "line 2 is not a sample");
    EXPECT_FALSE(
        ReadRunSamples("time,planned,actual,air,deviation\r\n1,105.0,x,50,0.0\r\n", &s, &error));
    EXPECT_EQ(error, "line 2 is not a sample");
    EXPECT_FALSE(ReadRunSamples("time,actual\r\n", &s, &error));
    EXPECT_EQ(error, "line 1 is not the samples header");
}

TEST(RunList, NewestFirstFilteredBySerialAndVerdict) {
    QTemporaryDir dir;
    // An ASSERT in the lambda leaves only the lambda, not the test; a run that was not written
    // shows up in the count of listed runs.
    const auto write = [&](int minutes, const QString& serial, RunEnd end) {
        RunRecord r = NewRun();
        r.started = kStart.addSecs(60 * minutes);
        r.station.serial = serial;
        RunWriter w;
        ASSERT_TRUE(w.Start(dir.path(), r));
        // Every run gets the same on-plan samples, so their verdicts differ only by how they
        // ended.
        for (int t = 1; t <= 20; ++t) {
            ASSERT_TRUE(w.AddSample({t, 100 + 5 * t, 50}));
        }
        ASSERT_TRUE(w.Finish(end, r.started.addSecs(21)));
        ASSERT_TRUE(w.WriteReport());
    };
    write(0, "A", RunEnd::Completed);
    write(2, "B", RunEnd::StoppedByUser);
    // Written last but started between the other two, so neither the order of writing nor its
    // reverse gives the expected list.
    write(1, "A", RunEnd::ConnectionLost);
    // A folder without a record is reported in skipped and does not stop the listing.
    QDir().mkpath(dir.path() + "/runs/junk");

    QStringList skipped;
    const auto runs = ListRuns(dir.path(), &skipped);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].record.started, kStart.addSecs(120));
    EXPECT_EQ(runs[2].record.started, kStart);
    EXPECT_EQ(skipped.size(), 1);
    EXPECT_EQ(FilterRuns(runs, "A", VerdictFilter::All).size(), 2u);
    // Both filters apply together: B also failed but has another serial, and the other run of A
    // completed.
    const auto failedA = FilterRuns(runs, "A", VerdictFilter::Fail);
    ASSERT_EQ(failedA.size(), 1u);
    EXPECT_EQ(failedA[0].record.end, RunEnd::ConnectionLost);
    EXPECT_EQ(FilterRuns(runs, "", VerdictFilter::Pass).size(), 1u);
}

}  // namespace
