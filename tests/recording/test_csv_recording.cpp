/*
 * Drives a Recorder through ticking Save, feeding samples, unticking and closing, and compares the
 * CSV file and the error log byte for byte with text built here. Samples wait in queues and reach
 * the file when a new one finds them full, when Save is unticked or on close. The fixture supplies
 * a temporary folder, a clock that moves only on request and prompts that record what they were
 * asked. Expected rows are computed from the start time and the sample number, so Feed must
 * continue from 0 without gaps or extra clock steps wherever ExpectedRows is used.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "error_report.h"
#include "record_folder.h"
#include "recorder.h"
#include "recording_fakes.h"

namespace {

// Written for unit 0; unit 1 and the unit a new recorder starts with give the F line.
const QByteArray kHeaderC = "time,channel1,channel2,channel3,unit=C\r\n";
const QByteArray kHeaderF = "time,channel1,channel2,channel3,unit=F\r\n";
const QDateTime kStart(QDate(2024, 3, 5), QTime(8, 7, 9));

// A file that cannot be opened reads as empty, just like an empty one; tests that need the
// difference ask QFile::exists as well.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The row the file should hold for sample i fed by Feed(): written one second after the last.
QByteArray ExpectedRow(int i) {
    // Feed moves the clock before it records, so sample 0 is stamped 08-07-10, one second after
    // the start.
    const QTime time = kStart.time().addSecs(i + 1);
    // Three is the least width, not a limit: 7 becomes 007, while 1000 keeps its four digits.
    return QStringLiteral("%1,%2,%3,%4\r\n")
        .arg(time.toString(QStringLiteral("HH-mm-ss")))
        .arg(i, 3, 10, QLatin1Char('0'))
        .arg(2 * i, 3, 10, QLatin1Char('0'))
        .arg(1000 + i, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// The error log names the line of the recorder's source that asked for the flush: the first
// line holding `needle` after the one holding `function`.
int RecorderSourceLine(const char* function, const char* needle) {
    // The path comes from a macro set by the build. Reading the source keeps the expected line
    // number right when the recorder is edited.
    QFile source(QStringLiteral(ZR_RECORDER_SOURCE));
    if (!source.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> lines = source.readAll().split('\n');
    bool inFunction = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Stays true once the function's name has been seen, and the line with the name is itself
        // searched for the needle.
        inFunction = inFunction || lines[i].contains(function);
        if (inFunction && lines[i].contains(needle)) {
            // Log lines count from 1, the list from 0.
            return i + 1;
        }
    }
    return -1;
}

// The message ends with a blank when the flush came from RecordSample and without one when it came
// from StopRecording or FlushOnClose.
QByteArray LoggedFlushFailure(const char* function, bool trailingBlank) {
    const int line = RecorderSourceLine(function, "FlushSamples(");
    // -1 means that the source could not be read or the call was not found; this fails here rather
    // than as a puzzling difference in the log.
    EXPECT_GT(line, 0) << function;
    return "ZR_ToolDlg (" + QByteArray::number(line) + ")open .csv file fail" +
           (trailingBlank ? " " : "");
}

QByteArray ExpectedRows(int from, int count) {
    QByteArray rows;
    for (int i = from; i < from + count; ++i) {
        rows += ExpectedRow(i);
    }
    return rows;
}

class CsvRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        recordDir = temp.path() + QStringLiteral("/rec");
        logDir = temp.path() + QStringLiteral("/logs");
        ASSERT_TRUE(QDir().mkpath(recordDir));
        ASSERT_TRUE(QDir().mkpath(logDir));
    }

    // Creates the recorder on first use, after SetUp has made the log folder. The temporary folder
    // serves as its program folder and is therefore the record folder until another is chosen.
    Recorder& recorder() {
        if (!recorder_) {
            errorLog_ = std::make_unique<ErrorReport>(logDir, clock);
            recorder_ = std::make_unique<Recorder>(temp.path(), clock, prompts, *errorLog_, nullptr,
                                                   std::function<void()>());
        }
        return *recorder_;
    }

    void Start() {
        const Recorder::SaveOutcome outcome = recorder().OnSaveClicked(Qt::Checked, recordDir);
        ASSERT_FALSE(outcome.untickSave);
        ASSERT_FALSE(outcome.pathControlsEnabled);
        ASSERT_TRUE(recorder().recording());
        // Kept here because unticking clears the recorder's own path while the tests still have to
        // read the file.
        csvPath = recorder().csvPath();
    }

    Recorder::SaveOutcome Untick() { return recorder().OnSaveClicked(Qt::Unchecked, recordDir); }

    // Samples i = from .. from + count - 1, one second apart.
    void Feed(int from, int count) {
        for (int i = from; i < from + count; ++i) {
            // Advancing first gives each row a second of its own.
            clock.Advance(1);
            // The three channels get different values, i, 2i and 1000 + i, so swapped columns
            // would show.
            recorder().RecordSample(static_cast<uint16_t>(i), static_cast<uint16_t>(2 * i),
                                    static_cast<uint16_t>(1000 + i));
        }
    }

    QByteArray Log() const { return ReadAll(logDir + QStringLiteral("/log")); }

    // Declared first and so destroyed last: the folder is removed after the recorder and the error
    // log are gone.
    QTemporaryDir temp;
    QString recordDir;
    QString logDir;
    QString csvPath;
    SteppableClock clock{kStart};
    RecordingPrompts prompts;

  private:
    // Must stay above recorder_, which was given a reference to it; members are destroyed in
    // reverse order.
    std::unique_ptr<ErrorReport> errorLog_;
    std::unique_ptr<Recorder> recorder_;
};

TEST_F(CsvRecording, StartNamesTheFileByTheStartTimeAndTakesTheFolderEdit) {
    Start();
    EXPECT_EQ(csvPath, recordDir + QStringLiteral("/2024-03-05_08-07-09.csv"));
    EXPECT_EQ(recorder().recordFolder(), recordDir);
    EXPECT_EQ(ReadAll(csvPath), kHeaderF);
}

TEST_F(CsvRecording, NinetyNineSamplesThenUntickWriteHeaderAndEveryRow) {
    Start();
    // One sample short of the 100 that the queue holds.
    Feed(0, 99);
    EXPECT_EQ(ReadAll(csvPath), kHeaderF) << "nothing is written before the queue is full";

    const Recorder::SaveOutcome outcome = Untick();
    EXPECT_FALSE(outcome.untickSave);
    EXPECT_TRUE(outcome.pathControlsEnabled);
    EXPECT_FALSE(recorder().recording());
    // The path is cleared on stopping; the file itself stays.
    EXPECT_TRUE(recorder().csvPath().isEmpty());

    const QByteArray file = ReadAll(csvPath);
    EXPECT_EQ(file, kHeaderF + ExpectedRows(0, 99));
    // Literal bytes of the first and last rows, CR LF included.
    EXPECT_TRUE(file.startsWith(kHeaderF + "08-07-10,000,000,1000\r\n"));
    // Sample 98 comes 99 s after 08:07:09, which is 08:08:48.
    EXPECT_TRUE(file.endsWith("08-08-48,098,196,1098\r\n"));
    // Equal counts mean that each line feed has its carriage return.
    EXPECT_EQ(file.count('\n'), file.count("\r\n"));
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(CsvRecording, HundredSamplesWaitAndTheHundredFirstWritesThemBeforeItIsQueued) {
    Start();
    Feed(0, 100);
    // A full queue alone writes nothing; it takes the next sample to trigger the flush.
    EXPECT_EQ(ReadAll(csvPath), kHeaderF);
    EXPECT_TRUE(recorder().sampleQueue(0).IsFull());

    Feed(100, 1);
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + ExpectedRows(0, 100));
    // The 101st sample is queued after the flush, so it waits alone and reaches the file on the
    // untick.
    EXPECT_EQ(recorder().sampleQueue(0).Count(), 1u);
    EXPECT_EQ(recorder().timeQueue().Count(), 1u);

    Untick();
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + ExpectedRows(0, 101));
}

TEST_F(CsvRecording, ClosingWritesTheWaitingSamples) {
    Start();
    Feed(0, 5);
    recorder().FlushOnClose();
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + ExpectedRows(0, 5));
    recorder().FlushOnClose();
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + ExpectedRows(0, 5)) << "nothing is written twice";
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(CsvRecording, VanishedFolderLogsEverySampleAndDropsIt) {
    Start();
    Feed(0, 100);
    // The log folder lies beside the record folder, so the failure can still be logged.
    ASSERT_TRUE(QDir(recordDir).removeRecursively());

    const QByteArray fromSample = LoggedFlushFailure("Recorder::RecordSample", true) + "\r\n";
    Feed(100, 1);
    EXPECT_EQ(Log().count(fromSample), 1);
    // Each further sample finds the queue still full and tries the flush again, adding one log
    // line: 1 + 3 = 4.
    Feed(101, 3);
    EXPECT_EQ(Log().count(fromSample), 4);
    // The first hundred stay, oldest first; the later samples were dropped.
    const auto& queue = recorder().sampleQueue(0);
    ASSERT_EQ(queue.Count(), 100u);
    EXPECT_EQ(queue.At(0), 0u);
    EXPECT_EQ(queue.At(99), 99u);
    EXPECT_EQ(recorder().timeQueue().Count(), 100u);
    // A failed write does not end the recording.
    EXPECT_TRUE(recorder().recording());
}

enum class StopBy { Untick, Close };

struct VanishedStopCase {
    StopBy stop;
    const char* function;  // where the flush was asked for
    // Unticking empties the queues even though the write failed; closing leaves the samples in
    // them.
    bool queuesEmptied;
};

void PrintTo(const VanishedStopCase& c, std::ostream* os) {
    *os << (c.stop == StopBy::Untick ? "untick" : "close");
}

class VanishedFolderStop : public CsvRecording,
                           public ::testing::WithParamInterface<VanishedStopCase> {};

TEST_P(VanishedFolderStop, LogsWithoutTheTrailingBlankAndTheCallersLine) {
    const VanishedStopCase c = GetParam();
    Start();
    // Fills the queue without a flush, so the one log line expected below can only come from the
    // stop.
    Feed(0, 100);
    ASSERT_TRUE(QDir(recordDir).removeRecursively());

    if (c.stop == StopBy::Untick) {
        Untick();
    } else {
        recorder().FlushOnClose();
    }
    const QByteArray log = Log();
    EXPECT_EQ(log.count(LoggedFlushFailure(c.function, false) + "\r\n"), 1) << log.constData();
    EXPECT_EQ(log.count('\n'), 1) << log.constData();
    EXPECT_EQ(recorder().sampleQueue(0).IsEmpty(), c.queuesEmptied);
    EXPECT_EQ(recorder().timeQueue().IsEmpty(), c.queuesEmptied);
    // The failed flush must not bring the folder or the file back.
    EXPECT_FALSE(QFile::exists(csvPath));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, VanishedFolderStop,
    ::testing::Values(VanishedStopCase{StopBy::Untick, "Recorder::StopRecording", true},
                      VanishedStopCase{StopBy::Close, "Recorder::FlushOnClose", false}),
    [](const auto& info) { return info.param.stop == StopBy::Untick ? "Untick" : "Close"; });

TEST_F(CsvRecording, FolderThatIsAFileStartsRecordingAndTheFlushReportsIt) {
    const QString notAFolder = temp.path() + QStringLiteral("/plain");
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The path exists, so the check for a missing folder lets it pass, but no file can be created
    // beneath it.
    const Recorder::SaveOutcome outcome = recorder().OnSaveClicked(Qt::Checked, notAFolder);
    EXPECT_FALSE(outcome.untickSave);
    EXPECT_TRUE(recorder().recording()) << "a header that cannot be written is not reported";
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_TRUE(prompts.messages.empty());

    Feed(0, 2);
    // Stops with the same path instead of calling Untick(), which would pass recordDir.
    recorder().OnSaveClicked(Qt::Unchecked, notAFolder);
    EXPECT_EQ(Log().count(LoggedFlushFailure("Recorder::StopRecording", false) + "\r\n"), 1);
}

TEST_F(CsvRecording, TickingSaveTwiceInOneSecondAppendsASecondHeader) {
    Start();
    Untick();
    // The clock has not moved, so the start gives the same file name; the file is opened for
    // appending and the first header survives.
    Start();
    EXPECT_EQ(recorder().csvPath(), csvPath);
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + kHeaderF);

    Untick();
    // One second later the name differs, and the new file has a single header.
    clock.Advance(1);
    Start();
    EXPECT_EQ(csvPath, recordDir + QStringLiteral("/2024-03-05_08-07-10.csv"));
    EXPECT_EQ(ReadAll(csvPath), kHeaderF);
}

TEST_F(CsvRecording, LaterUnitChangeWritesNoNewHeader) {
    recorder().setTempUnit(0);
    Start();
    // The header was written at the start, so the change comes too late for this file, and the row
    // is unaffected as well.
    recorder().setTempUnit(1);
    Feed(0, 1);
    Untick();
    EXPECT_EQ(ReadAll(csvPath), kHeaderC + ExpectedRows(0, 1));
}

class MissingFolder : public CsvRecording, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingFolder, WarnsUnticksAndStaysOff) {
    const QString folder =
        QString::fromLatin1(GetParam()).replace(QStringLiteral("TEMP"), temp.path());
    const Recorder::SaveOutcome outcome = recorder().OnSaveClicked(Qt::Checked, folder);
    EXPECT_TRUE(outcome.untickSave);
    EXPECT_TRUE(outcome.pathControlsEnabled);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, folder + QStringLiteral(" path unexists"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Warning"));
    EXPECT_FALSE(recorder().recording());
    EXPECT_TRUE(recorder().csvPath().isEmpty());
    // The refused folder is not taken over; the one set at creation remains.
    EXPECT_EQ(recorder().recordFolder(), temp.path());

    // Samples that arrive while recording is off are not even queued, so a later start cannot
    // write them.
    Feed(0, 3);
    EXPECT_TRUE(recorder().sampleQueue(0).IsEmpty());
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingFolder, ::testing::Values("TEMP/none", ""));

struct HeaderCase {
    int unit;  // -1: left as it starts
    QByteArray header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << "unit " << c.unit;
}

class HeaderByUnit : public CsvRecording, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderByUnit, FirstLineFollowsTheUnitAtStart) {
    if (GetParam().unit >= 0) {
        recorder().setTempUnit(GetParam().unit);
    }
    Start();
    // Unit 2 has no header text, so the file is empty; this check proves that it was created all
    // the same.
    EXPECT_TRUE(QFile::exists(csvPath));
    EXPECT_EQ(ReadAll(csvPath), GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(Units, HeaderByUnit,
                         ::testing::Values(HeaderCase{-1, kHeaderF}, HeaderCase{0, kHeaderC},
                                           HeaderCase{1, kHeaderF}, HeaderCase{2, QByteArray()}));

struct RowCase {
    uint16_t ch1, ch2, ch3;
    const char* row;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.ch1 << "," << c.ch2 << "," << c.ch3;
}

class RowFormat : public CsvRecording, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowFormat, ValuesHaveAtLeastThreeDigits) {
    const RowCase c = GetParam();
    Start();
    // One second after the start, hence 08-07-10 in each expected row.
    clock.Advance(1);
    recorder().RecordSample(c.ch1, c.ch2, c.ch3);
    Untick();
    EXPECT_EQ(ReadAll(csvPath), kHeaderF + QByteArray(c.row));
}

INSTANTIATE_TEST_SUITE_P(Values, RowFormat,
                         ::testing::Values(RowCase{7, 1234, 0, "08-07-10,007,1234,000\r\n"},
                                           RowCase{25, 210, 0, "08-07-10,025,210,000\r\n"},
                                           RowCase{65535, 99, 100, "08-07-10,65535,099,100\r\n"}));

struct PathCase {
    const char* answer;
    const char* shown;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << "answer \"" << c.answer << '"';
}

class PathButton : public CsvRecording, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathButton, PickedFolderReplacesTheRecordFolder) {
    prompts.folderAnswer = QString::fromLatin1(GetParam().answer);
    // An empty answer from the folder dialog keeps the previous folder, which is the fixture's
    // own.
    const QString expected =
        QString::fromLatin1(GetParam().shown).replace(QStringLiteral("TEMP"), temp.path());
    EXPECT_EQ(recorder().OnPathClicked(), expected);
    EXPECT_EQ(recorder().recordFolder(), expected);
    ASSERT_EQ(prompts.browseTitles.size(), 1u);
    EXPECT_EQ(prompts.browseTitles[0], QStringLiteral("Select Path"));
}

INSTANTIATE_TEST_SUITE_P(Answers, PathButton,
                         ::testing::Values(PathCase{"/srv/picked", "/srv/picked"},
                                           PathCase{"", "TEMP"}));

TEST(DefaultRecordFolder, ProgramFolderWhenWritableElseHome) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString home = QStringLiteral("/home/someone");
    EXPECT_EQ(DefaultRecordFolder(temp.path(), home), temp.path());
    // A program folder that does not exist, or an empty path as in the next line, falls back to
    // the home folder, which is returned as given.
    EXPECT_EQ(DefaultRecordFolder(temp.path() + QStringLiteral("/gone"), home), home);
    EXPECT_EQ(DefaultRecordFolder(QString(), home), home);
}

}  // namespace
