/*
 * Checks how recordings are read back from disk: the console's CSV text, the start time taken from
 * a file name, and a run folder with its own samples.csv. Console rows carry only a clock time, so
 * the parser is handed a start that supplies the date, while run rows count seconds. Refusals are
 * checked through the error text, which has to point at the line, the column or the kind of file
 * at fault.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "recording.h"

namespace {

// Two seconds before midnight, so the rows at 23-59-58 and 23-59-59 still belong to the starting
// day.
const QDateTime kStart = QDateTime(QDate(2026, 3, 5), QTime(23, 59, 58));

struct ParseCase {
    const char* name;
    // A QByteArray, not a C string, because the Binary case begins with a NUL byte and needs its
    // explicit length of 4.
    QByteArray csv;
    bool ok;
    const char* errorPart;  // refused: text the message names
    size_t samples;
};

class ConsoleRecordingParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConsoleRecordingParse, ReadsOrRefusesNamingTheLine) {
    const ParseCase& c = GetParam();
    QString error;
    const auto rec = ParseConsoleRecording(c.csv, kStart, &error);
    // Has to be an ASSERT: the lines below dereference rec when the case expects success.
    ASSERT_EQ(rec.has_value(), c.ok) << error.toStdString();
    if (c.ok) {
        EXPECT_EQ(rec->timesMs.size(), c.samples);
        // Three channels are expected even when the text has no header to name them.
        ASSERT_EQ(rec->channels.size(), 3u);
        EXPECT_EQ(rec->channels[0].values.size(), c.samples);
    } else {
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConsoleRecordingParse,
    ::testing::Values(
        ParseCase{"Whole",
                  "time,channel1,channel2,channel3,unit=C\r\n23-59-58,250,000,000\r\n"
                  "23-59-59,251,000,000\r\n",
                  true, "", 2},
        // The recorder writes rows only when the file could not be opened at first.
        ParseCase{"NoHeader", "23-59-58,250,000,000\r\n", true, "", 1},
        ParseCase{"CutLastLineDropped", "23-59-58,250,000,000\r\n23-59-5", true, "", 1},
        ParseCase{"BadClock", "time,channel1,channel2,channel3,unit=C\r\n25-00-00,1,2,3\r\n", false,
                  "line 2", 0},
        ParseCase{"MissingField", "23-59-58,250,000\r\n", false, "line 1", 0},
        ParseCase{"NotANumber", "23-59-58,250,x,000\r\n", false, "channel2", 0},
        ParseCase{"SecondHeader", "23-59-58,1,2,3\r\ntime,channel1,channel2,channel3,unit=F\r\n",
                  false, "line 2", 0},
        ParseCase{"Binary", QByteArray("\x00\xff\r\n", 4), false, "line 1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleRecording, ClockTimesPastMidnightGoOnTheNextDay) {
    QString error;
    const auto rec = ParseConsoleRecording(
        "time,channel1,channel2,channel3,unit=F\r\n23-59-59,1,2,3\r\n00-00-01,4,5,6\r\n", kStart,
        &error);
    ASSERT_TRUE(rec) << error.toStdString();
    EXPECT_EQ(rec->unit, QStringLiteral("F"));
    ASSERT_EQ(rec->timesMs.size(), 2u);
    // 00-00-01 is earlier than the 23-59-59 before it, so it is read as the next day: 2 s later,
    // not almost 24 hours back.
    EXPECT_EQ(rec->timesMs[1] - rec->timesMs[0], 2000);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(rec->timesMs[1]).date(), QDate(2026, 3, 6));
    EXPECT_EQ(rec->channels[2].values[1], 6);
}

TEST(ConsoleRecording, StartComesFromTheFileName) {
    EXPECT_EQ(StartFromRecordingName(QStringLiteral("2026-03-05_08-07-09.csv")),
              QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9)));
    EXPECT_FALSE(StartFromRecordingName(QStringLiteral("notes.csv")).isValid());
}

// A failed ASSERT in here returns from this helper only; the calling test records the failure but
// runs on.
void Write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(LoadRecording, ReadsARunFolderOnTheRunsClock) {
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("2026-03-05_08-07-09_profile05"));
    ASSERT_TRUE(QDir().mkpath(run));
    Write(run + "/samples.csv",
          "time,planned,actual,air,deviation\r\n0,25.0,25,0,0.0\r\n10,100.0,98,5,-2.0\r\n");
    QString error;
    const auto rec = LoadRecording(run, &error);
    ASSERT_TRUE(rec) << error.toStdString();
    ASSERT_EQ(rec->timesMs.size(), 2u);
    // The time column holds seconds since the run began, so 0 and 10 end up 10000 ms apart. It is
    // not a channel itself, which makes "actual" channel 1.
    EXPECT_EQ(rec->timesMs[1] - rec->timesMs[0], 10000);
    EXPECT_EQ(rec->channels[1].name, QStringLiteral("actual"));
    EXPECT_EQ(rec->channels[1].values[1], 98);
    // No summary beside it: said, not guessed.
    EXPECT_FALSE(rec->notes.isEmpty());
}

TEST(LoadRecording, RefusesWhatIsNotARegularFile) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(LoadRecording(dir.filePath("missing.csv"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
    // This path exists but reading it would never reach an end, so it has to be refused by its
    // kind before its content is read.
    EXPECT_FALSE(LoadRecording(QStringLiteral("/dev/zero"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
}

}  // namespace
