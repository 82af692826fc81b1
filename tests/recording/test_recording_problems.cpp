/*
 * Checks what a Recorder tells the user, and what it keeps, while its CSV file cannot be written.
 * The parameterized test sets up a fault, ticks save and feeds one sample a second through a clock
 * moved by hand, so sample counts double as elapsed seconds and notices can be counted exactly.
 * The two spell tests then lift the fault and check that the waiting rows reach the file. All of
 * them rest on the same rhythm: 100 samples fill the queue and the next one triggers the first
 * flush.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "error_report.h"
#include "file_size_limit.h"
#include "read_only_folder.h"
#include "recorder.h"
#include "recording_fakes.h"

namespace {

// Single-digit hour, minute and second let missing zero padding show: the first row, one second
// later, has to read 08-07-10.
const QDateTime kStart(QDate(2024, 3, 5), QTime(8, 7, 9));

enum class Fault { ThroughAFile, ReadOnly, Removed, DiskFull };

struct FaultCase {
    const char* name;
    Fault fault;
    bool toldAtStart;  // the header write already fails
};

// A recording whose writes fail in one of the ways a bench meets; what the user is told.
class RecordingProblem : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        folder = temp.path() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(folder));
        errorLog = std::make_unique<ErrorReport>(temp.path(), clock);
        recorder = std::make_unique<Recorder>(folder, clock, prompts, *errorLog, nullptr,
                                              std::function<void()>());
        recorder->SetProblemLine([this](const QString& text) { told << text; });
    }

    // The clock moves before the sample is taken, so sample n carries the time kStart + n seconds.
    void Feed(int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(1);
            recorder->RecordSample(100, 200, 300);
        }
    }

    // Members are destroyed in reverse order, so the recorder goes before the error log, prompts
    // and clock it was given, and the folder on disk goes last. Keep that order when adding
    // members.
    QTemporaryDir temp;
    QString folder;
    SteppableClock clock{kStart};
    RecordingPrompts prompts;
    std::unique_ptr<ErrorReport> errorLog;
    std::unique_ptr<Recorder> recorder;
    QStringList told;
};

TEST_P(RecordingProblem, ToldAtTheFirstFailedWriteAndEveryTenSecondsWhileItLasts) {
    const FaultCase c = GetParam();
    QString saveFolder = folder;
    // Both guards live outside the switch because the fault has to last through every flush below,
    // until the test body ends.
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<FileSizeLimit> sizeLimit;
    switch (c.fault) {
        // A regular file stands where the folder should be, so no path below it can be opened.
        case Fault::ThroughAFile: {
            saveFolder = temp.path() + QStringLiteral("/plain");
            QFile plain(saveFolder);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            break;
        }
        case Fault::ReadOnly:
            readOnly = std::make_unique<ReadOnlyFolder>(folder);
            // Skipped, not failed: where writes still get through there is no fault to report, and
            // every count below would be wrong.
            if (!readOnly->Holds()) {
                GTEST_SKIP() << "root's write bypass cannot be dropped here";
            }
            break;
        case Fault::DiskFull:
            sizeLimit = std::make_unique<FileSizeLimit>(0);
            ASSERT_TRUE(sizeLimit->Holds());
            break;
        case Fault::Removed:
            break;
    }

    ASSERT_FALSE(recorder->OnSaveClicked(Qt::Checked, saveFolder).untickSave);
    const QString prefix = QStringLiteral("recording: cannot write %1: ").arg(recorder->csvPath());
    // Removal waits until after the click, so the header is written first and nothing is told at
    // the start. That is why this case alone has toldAtStart false.
    if (c.fault == Fault::Removed) {
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    ASSERT_EQ(told.size(), c.toldAtStart ? 1 : 0) << told.join('\n').toStdString();

    Feed(100);  // queued, nothing written yet
    EXPECT_EQ(told.size(), c.toldAtStart ? 1 : 0);
    Feed(1);  // the first flush fails, 101 s after the start
    // A notice at the start is 101 s old by now, past the 10 s pause, so the failed flush is told
    // again: two in all, or one if the header went through.
    const qsizetype afterFlush = c.toldAtStart ? 2 : 1;
    ASSERT_EQ(told.size(), afterFlush) << told.join('\n').toStdString();
    Feed(9);
    EXPECT_EQ(told.size(), afterFlush) << "less than 10 s since the last notice";
    // The clock goes from 110 s to 130 s. With the last notice at 101 s, the next two fall at 111
    // s and 121 s.
    Feed(20);
    EXPECT_EQ(told.size(), afterFlush + 2) << "10 s and 20 s after it";
    for (const QString& text : told) {
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        EXPECT_GT(text.size(), prefix.size()) << "a reason follows the path";
    }
    // The error log keeps its own lines: one per flush that could not open the file. A full disk
    // opens it and refuses the rows, which stay queued all the same.
    QFile log(temp.path() + QStringLiteral("/log"));
    // The log lies beside the recording folder, not in it, so making that folder read-only or
    // removing it does not stop the log. If there is no log to open, it counts as empty. The 30
    // expected lines are the flushes tried at samples 101 to 130; the failed header adds none.
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    EXPECT_EQ(logged.count("open .csv file fail "), c.fault == Fault::DiskFull ? 0 : 30)
        << logged.constData();
    // 130 samples were fed, yet the queue stays at 100: failed flushes neither empty it nor let it
    // grow.
    EXPECT_EQ(recorder->sampleQueue(0).Count(), 100u);
    EXPECT_EQ(recorder->sampleQueue(2).At(99), 300u);
    EXPECT_EQ(recorder->timeQueue().Count(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Faults, RecordingProblem,
                         ::testing::Values(FaultCase{"ThroughAFile", Fault::ThroughAFile, true},
                                           FaultCase{"ReadOnly", Fault::ReadOnly, true},
                                           FaultCase{"Removed", Fault::Removed, false},
                                           FaultCase{"DiskFull", Fault::DiskFull, true}),
                         [](const auto& info) { return info.param.name; });

TEST(RecordingProblemSpell, EndsWithAGoodWriteAndTheNextFailureIsToldAtOnce) {
    QTemporaryDir temp;
    SteppableClock clock{kStart};
    RecordingPrompts prompts;
    ErrorReport errorLog(temp.path(), clock);
    Recorder recorder(temp.path(), clock, prompts, errorLog, nullptr, {});
    QStringList told;
    recorder.SetProblemLine([&](const QString& text) { told << text; });
    const QString folder = temp.path() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(recorder.OnSaveClicked(Qt::Checked, folder).untickSave);
    EXPECT_TRUE(told.isEmpty()) << "the header was written";

    auto feed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(1);
            recorder.RecordSample(1, 2, 3);
        }
    };
    // The header is already on disk, so this fault shows only when the queue is full and sample
    // 101 forces a flush.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    feed(101);
    ASSERT_EQ(told.size(), 1);
    ASSERT_TRUE(QDir().mkpath(folder));
    feed(1);  // the waiting rows go out
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(QFile::exists(recorder.csvPath()));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The good flush left one sample queued. 99 more fill the queue and the hundredth forces the
    // flush that fails.
    feed(100);
    EXPECT_EQ(told.size(), 2) << "a new spell is told at once, not 10 s after the last notice";
}

TEST(RecordingProblemSpell, RowsRefusedByAFullDiskAreWrittenOnceWhenThereIsRoomAgain) {
    QTemporaryDir temp;
    SteppableClock clock{kStart};
    RecordingPrompts prompts;
    ErrorReport errorLog(temp.path(), clock);
    Recorder recorder(temp.path(), clock, prompts, errorLog, nullptr, {});
    QStringList told;
    recorder.SetProblemLine([&](const QString& text) { told << text; });
    ASSERT_FALSE(recorder.OnSaveClicked(Qt::Checked, temp.path()).untickSave);
    const QString path = recorder.csvPath();
    auto feed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(1);
            recorder.RecordSample(static_cast<uint16_t>(i), 2, 3);
        }
    };
    // Fills the queue without a flush, so the file size read below is the header's alone.
    feed(100);
    {
        // Room for the header and half a row: the write stops inside a row.
        FileSizeLimit full(QFileInfo(path).size() + 10);
        ASSERT_TRUE(full.Holds());
        feed(1);
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(recorder.sampleQueue(0).Count(), 100u);
    // The limit ended with the block above, so this sample's flush can write the 100 rows held
    // back.
    feed(1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A row is 22 bytes with its CR LF, so the refused write could leave "08-07-10,0" behind.
    // Appending after that piece would keep the line count but spoil the start of lines[1], which
    // is why both are checked.
    ASSERT_EQ(lines.size(), 102) << "the header, 100 rows and what follows the last CR LF";
    EXPECT_TRUE(lines[1].startsWith("08-07-10,000,002,003"));
    EXPECT_TRUE(lines[100].startsWith("08-08-49,099,002,003"));
    // Of 102 samples fed, 100 are in the file and one is queued. The one that came during the
    // refused flush is in neither.
    EXPECT_EQ(recorder.sampleQueue(0).Count(), 1u) << "the last sample waits for the next flush";
}

}  // namespace
