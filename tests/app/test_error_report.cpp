/*
 * Exercises a log file of stamped lines, its rotation once it holds more than 5000 lines, and the
 * choice of the folder it lives in. The log tests share a temporary folder, a clock that moves
 * only when a test sets it, and a report object built from both. Stamps and names of rotated files
 * can therefore be compared exactly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "clock.h"
#include "error_report.h"
#include "module_folder.h"

namespace {

class FixedClock final : public IClock {
  public:
    QDateTime Now() const override { return now; }
    // Public, so that a test can step the time; the next Write stamps its line with the new value.
    QDateTime now{QDate(2019, 11, 2), QTime(13, 45, 21)};
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with expected text simply
    // fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ErrorLog : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    void FillLog(int lines) {
        // WriteOnly truncates, so afterwards the log holds exactly the given number of lines,
        // whatever was in it before.
        QFile file(dir_.path() + QStringLiteral("/log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < lines; ++i) {
            file.write(QByteArray("_2019-11-01_08-00-00ZR_ToolDlg (1)old\r\n"));
        }
    }

    // The order of these members matters: report_ is built from the folder and the clock, so both
    // must be declared before it.
    QTemporaryDir dir_;
    FixedClock clock_;
    ErrorReport report_{dir_.path(), clock_};
};

TEST_F(ErrorLog, AppendsStampedLinesWithCrLf) {
    EXPECT_EQ(report_.path(), dir_.path() + QStringLiteral("/log"));
    report_.Write(QStringLiteral("create work thread fail!"), QStringLiteral("ZR_ToolDlg"), 412);
    clock_.now = clock_.now.addSecs(1);
    report_.Write(QStringLiteral("KillProcess"), QStringLiteral("ZR_ToolDlg"), 97);

    EXPECT_EQ(ReadAll(report_.path()),
              QByteArray("_2019-11-02_13-45-21ZR_ToolDlg (412)create work thread fail!\r\n"
                         "_2019-11-02_13-45-22ZR_ToolDlg (97)KillProcess\r\n"));
}

TEST_F(ErrorLog, The5001stLineMakesTheNextReportRotate) {
    FillLog(5000);
    report_.Write(QStringLiteral("line 5001"), QStringLiteral("ZR_ToolDlg"), 1);
    EXPECT_FALSE(QFileInfo::exists(report_.path() + QStringLiteral("_2019-11-02_13-45-21")));
    EXPECT_TRUE(ReadAll(report_.path()).endsWith("ZR_ToolDlg (1)line 5001\r\n"));

    report_.Write(QStringLiteral("first of the new log"), QStringLiteral("ZR_ToolDlg"), 2);

    // The rotated file is named after the log plus the time of the rotation; the clock has not
    // moved since the set-up.
    const QByteArray rotated = ReadAll(report_.path() + QStringLiteral("_2019-11-02_13-45-21"));
    EXPECT_EQ(rotated.count("\r\n"), 5001);
    EXPECT_TRUE(rotated.endsWith("ZR_ToolDlg (1)line 5001\r\n"));
    EXPECT_EQ(ReadAll(report_.path()),
              QByteArray("_2019-11-02_13-45-21ZR_ToolDlg (2)first of the new log\r\n"));
}

TEST_F(ErrorLog, LastLineWithoutLineEndCounts) {
    FillLog(5000);
    {
        // The inner scope closes the file, which writes out the tail before the report looks at
        // the log. 5000 ended lines and this tail count as 5001.
        QFile file(report_.path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("unterminated");
    }
    report_.Write(QStringLiteral("rotates"), QStringLiteral("ZR_ToolDlg"), 3);
    EXPECT_TRUE(QFileInfo::exists(report_.path() + QStringLiteral("_2019-11-02_13-45-21")));
}

TEST_F(ErrorLog, KeepsCountingItsOwnLinesAndRecountsALogChangedByOthers) {
    const QString rotated = report_.path() + QStringLiteral("_2019-11-02_13-45-21");
    FillLog(4998);
    // The 4998 lines already there must be counted too: with these three the log reaches 5001.
    for (int i = 0; i < 3; ++i) {
        report_.Write(QStringLiteral("counted"), QStringLiteral("ZR_ToolDlg"), i);
    }
    EXPECT_FALSE(QFileInfo::exists(rotated)) << "5001 lines: the next report rotates";
    report_.Write(QStringLiteral("rotates"), QStringLiteral("ZR_ToolDlg"), 4);
    ASSERT_TRUE(QFileInfo::exists(rotated));
    EXPECT_EQ(ReadAll(rotated).count("\r\n"), 5001);
    // The clock stands still, so the next rotation uses the same name. With the first file gone,
    // finding it again proves a second rotation.
    ASSERT_TRUE(QFile::remove(rotated));

    // Someone else fills the log: the count this object kept no longer holds.
    FillLog(5001);
    report_.Write(QStringLiteral("rotates again"), QStringLiteral("ZR_ToolDlg"), 5);
    EXPECT_TRUE(QFileInfo::exists(rotated));
    EXPECT_EQ(ReadAll(report_.path()).count("\r\n"), 1);
}

TEST_F(ErrorLog, UnopenableLogIsDropped) {
    ErrorReport missing(dir_.path() + QStringLiteral("/no/such/folder"), clock_);
    missing.Write(QStringLiteral("lost"), QStringLiteral("ZR_ToolDlg"), 1);
    EXPECT_FALSE(QFileInfo::exists(missing.path()));

    // No folder at all (none could be chosen): nothing goes to the root folder.
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/log")));
    // An empty folder followed by "/log" would name a file in the root folder; the check above
    // makes sure that none was there beforehand.
    ErrorReport none(QString(), clock_);
    none.Write(QStringLiteral("lost"), QStringLiteral("ZR_ToolDlg"), 1);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/log")));
}

TEST(LogFolder, ProgramFolderWhenWritableElseTheUserStateFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path() + QStringLiteral("/program");
    const QString state = dir.path() + QStringLiteral("/state");
    const QString home = dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(program));

    EXPECT_EQ(ChooseLogFolder(program, state, home), program);

    // This folder is never created, so the choice falls to the state folder. That one does not
    // exist either: the call creates it together with its zr_tool subfolder.
    const QString gone = dir.path() + QStringLiteral("/gone");
    EXPECT_EQ(ChooseLogFolder(gone, state, home), state + QStringLiteral("/zr_tool"));
    EXPECT_TRUE(QFileInfo(state + QStringLiteral("/zr_tool")).isDir());

    EXPECT_EQ(ChooseLogFolder(gone, QString(), home),
              home + QStringLiteral("/.local/state/zr_tool"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.local/state/zr_tool")).isDir());
    // A relative state path is passed over just like an empty one, and the folder below home is
    // used.
    EXPECT_EQ(ChooseLogFolder(gone, QStringLiteral("relative/state"), home),
              home + QStringLiteral("/.local/state/zr_tool"));
}

TEST(ModuleFolder, IsTheFolderOfTheRunningExecutable) {
    const QString folder = GetModuleFolder();
    EXPECT_FALSE(folder.endsWith(QLatin1Char('/')));
    // Both sides are resolved to canonical paths, so a symbolic link on the way to the executable
    // does not make them differ.
    EXPECT_EQ(
        QFileInfo(folder).canonicalFilePath(),
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).canonicalPath());
}

}  // namespace
