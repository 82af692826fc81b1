/*
 * Checks the parser that turns the bytes of a command file into a command list, the filter string
 * for the file dialog, and the progress text of file and range runs. The parser is driven by a
 * table of cases. The progress tests feed one object a sequence of steps and compare its text
 * after each stage.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>
#include <string>

#include "command_file.h"
#include "run_progress.h"

namespace {

struct FileCase {
    const char* name;
    QByteArray content;
    QStringList commands;
};

// Googletest finds this by argument-dependent lookup and prints the name of a failing case.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandFileLoad : public ::testing::TestWithParam<FileCase> {};

TEST_P(CommandFileLoad, TrimsUppercasesSkipsBlanksAndEndsWithEnd) {
    EXPECT_EQ(ParseCommandFile(GetParam().content), GetParam().commands);
}

// An END in the file is kept and one more is still appended, so the three lines C1F, end, C1A give
// four entries.
INSTANTIATE_TEST_SUITE_P(
    Files, CommandFileLoad,
    ::testing::Values(
        FileCase{"BlanksAroundAndEmptyLine", "  c1f \n\nC1J\n", {"C1F", "C1J", "END"}},
        FileCase{"CrLfAndNoLastLineEnd", "c51300\r\n\r\nc1a", {"C51300", "C1A", "END"}},
        FileCase{"EndInTheMiddleIsKept", "C1F\nend\nC1A\n", {"C1F", "END", "C1A", "END"}},
        // Nothing to send: an empty list, so that Send says "cmd array is empty".
        FileCase{"BlankLinesOnly", " \n\t\r\n\n", {}}, FileCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandFileFilter, OffersTextFilesAndAllFilesInQtsForm) {
    const QStringList filters = CommandFileFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].contains(QStringLiteral("(*.txt *.html)")));
    EXPECT_EQ(filters[1], QStringLiteral("All files (*)"));
    EXPECT_FALSE(CommandFileFilter().contains(QLatin1Char('|')));
}

TEST(RunProgress, CountsLinesAndPassesOfAFileRun) {
    RunProgress progress;
    EXPECT_EQ(progress.Text(), QString());
    progress.StartFile(3, true, 2);
    EXPECT_EQ(progress.Text(), QString()) << "nothing shown before the first line goes out";
    const int lines[] = {0, 1, 2, 0, 1, 2, 0};
    for (const int line : lines) {
        progress.OnFileLine(line);
    }
    EXPECT_EQ(progress.Text(), QStringLiteral("line 1 of 3, pass 3 of 3"));
    progress.OnFileLine(2);
    EXPECT_EQ(progress.Text(), QStringLiteral("line 3 of 3, pass 3 of 3"));
    progress.StopFile();
    EXPECT_EQ(progress.Text(), QString());

    progress.StartFile(1, true, -1);
    progress.OnFileLine(0);
    progress.OnFileLine(0);
    EXPECT_EQ(progress.Text(), QStringLiteral("line 1 of 1, pass 2 of endless"));
    // Without looping the 5 repeats do not count. A new start also drops the pass count of the run
    // before, which was never stopped.
    progress.StartFile(2, false, 5);
    progress.OnFileLine(0);
    EXPECT_EQ(progress.Text(), QStringLiteral("line 1 of 2, pass 1 of 1"));
}

TEST(RunProgress, CountsTheAddressesOfARangeAndEndsWithTheLast) {
    RunProgress progress;
    progress.StartRange(2, 6);
    EXPECT_EQ(progress.Text(), QStringLiteral("range 002..006: 0 of 5 done"));
    progress.OnRangeStep(2);
    progress.OnRangeStep(3);
    EXPECT_EQ(progress.Text(), QStringLiteral("range 002..006: 2 of 5 done"));
    // Reporting the last address ends the range and clears the text, although 4 and 5 were never
    // reported.
    progress.OnRangeStep(6);
    EXPECT_EQ(progress.Text(), QString());
}

}  // namespace
