// The command-file sender as a person uses it: the real console against simulated stations.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "console_rig.h"
#include "recorder.h"

namespace {

using namespace std::chrono_literals;

// Drives the console's command-file controls and judges them by the commands a simulated station
// has recorded. A test loads a file, notes how many commands are recorded, presses the send
// button, pumps events until the state it needs appears, and then compares what came after the
// noted count. The two plain tests at the end build their own rig, because one needs the console
// before it is opened and the other destroys it halfway.
class CommandFileSender : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can rely on an open
        // connection.
        ASSERT_TRUE(rig_.Open());
        rig_.Settle();
    }

    ConsoleControls& c() { return rig_.console().controls(); }

    // Writes the file and loads it with "Open...".
    void Load(const QByteArray& content) {
        const QString path = rig_.folder() + QStringLiteral("/commands.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The answer for the file chooser has to be in place before the click that asks for it.
        rig_.prompts().openFile = path;
        c().cmdOpen->click();
        ASSERT_EQ(c().cmdPath->text(), path);
    }

    // Commands the station got after `from`, without the operation page's polls.
    std::vector<std::string> FileCommandsSince(size_t from) const {
        std::vector<std::string> commands = rig_.Commands();
        // `from` must be a count taken earlier from this same rig: the erase needs at least that
        // many entries.
        commands.erase(commands.begin(), commands.begin() + static_cast<long>(from));
        // This drops each "C10", whoever sent it, so a test file must not contain that command if
        // it is to be compared.
        std::erase(commands, std::string("C10"));
        return commands;
    }

    // One button starts and stops a run, and its caption tells which of the two it will do next.
    bool Sending() { return c().send->text() == QStringLiteral("Stop"); }
    QString Progress() {
        return rig_.console().findChild<QLabel*>(QStringLiteral("Progress"))->text();
    }

    ConsoleRig rig_{3420};
};

// A loop count of 2 means two repeats after the first pass: 3 passes of 3 lines, 9 commands. Lower
// case and surrounding blanks in the file must arrive as trimmed capitals.
TEST_F(CommandFileSender, ThreeLinesWithLoopTwoGoOutThreeTimes) {
    Load("c1f\nC1A\n  c1j \n");
    c().loop->setChecked(true);
    c().repeat->setText(QStringLiteral("2"));
    c().interval->setText(QStringLiteral("20"));
    const size_t before = rig_.Commands().size();

    c().send->click();
    EXPECT_TRUE(Sending());
    EXPECT_EQ(c().send->accessibleName(), QStringLiteral("Stop"));
    // The progress text has to be caught during the run, since it is empty once the run has ended.
    ASSERT_TRUE(
        ConsoleRig::WaitFor([&] { return Progress().contains(QStringLiteral("of 3, pass")); }));
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !Sending(); }, 10s));

    const std::vector<std::string> pass = {"C1F", "C1A", "C1J"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), pass.begin(), pass.end());
    }
    EXPECT_EQ(FileCommandsSince(before), expected);
    EXPECT_EQ(c().send->accessibleName(), QStringLiteral("Send"));
    EXPECT_TRUE(Progress().isEmpty());
    EXPECT_TRUE(c().loop->isEnabled());
}

// One pass and 100 repeats of two lines make 202 commands, so the run is still far from its end
// when Stop is pressed.
TEST_F(CommandFileSender, StopLetsTheLineInFlightFinishAndSendsNothingMore) {
    Load("C1F\nC1A\n");
    c().loop->setChecked(true);
    c().repeat->setText(QStringLiteral("100"));
    c().interval->setText(QStringLiteral("100"));
    const size_t before = rig_.Commands().size();
    c().send->click();
    // With two lines to a pass, a third command proves that the loop has begun its second pass.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return FileCommandsSince(before).size() >= 3; }));

    c().send->click();  // "Stop"
    EXPECT_FALSE(Sending());
    ConsoleRig::Pump(200ms);  // the line already queued still goes out
    // Counted only after the pump; a late line would otherwise look like one sent after the stop.
    const size_t stopped = FileCommandsSince(before).size();
    ConsoleRig::Pump(800ms);
    EXPECT_EQ(FileCommandsSince(before).size(), stopped);
    EXPECT_TRUE(c().message->toPlainText().contains(QStringLiteral(" success")));
}

// The two bad lines sit just outside the limits of 3 to 193 characters: 194 is one too long, "C1"
// one too short. The good lines around them must still go out.
TEST_F(CommandFileSender, BadLinesAreReportedAndTheRunGoesOn) {
    Load("C1F\n" + QByteArray(194, 'C') + "\nC1\nC1A\n");
    c().interval->setText(QStringLiteral("20"));
    const size_t before = rig_.Commands().size();
    // Each state of the message box is kept, because a later line's message may have replaced a
    // refusal by the time the run ends.
    QStringList shown;
    QObject::connect(c().message, &QPlainTextEdit::textChanged,
                     [&] { shown << c().message->toPlainText(); });

    c().send->click();
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !Sending(); }, 10s)) << "the run ends";
    EXPECT_EQ(FileCommandsSince(before), (std::vector<std::string>{"C1F", "C1A"}));
    for (const QString& line : {QStringLiteral("C1 refused: 3 to 193 printable ASCII characters"),
                                QString(194, QLatin1Char('C')) + QStringLiteral(" refused: ")}) {
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& text) {
            return text.startsWith(line);
        })) << shown.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(CommandFileSender, AFileOfBlankLinesIsAnEmptyList) {
    Load(" \n\n\t\n");
    const size_t before = rig_.Commands().size();
    c().send->click();
    ASSERT_FALSE(rig_.prompts().asked.empty());
    // Load's file chooser is recorded in the same list, so the warning is looked for in the newest
    // entry.
    EXPECT_EQ(rig_.prompts().asked.back().text, QStringLiteral("cmd array is empty"));
    EXPECT_EQ(rig_.prompts().asked.back().caption, QStringLiteral("warning"));
    EXPECT_FALSE(Sending());
    // Gives a run that started by mistake the time to send something.
    ConsoleRig::Pump(300ms);
    EXPECT_TRUE(FileCommandsSince(before).empty()) << "\"END\" is never sent";
}

TEST_F(CommandFileSender, TheChooserOffersTextAndAllFilesInQtsForm) {
    Load("C1F\n");
    const auto& asked = rig_.prompts().asked;
    const auto open = std::find_if(asked.begin(), asked.end(),
                                   [](const auto& a) { return a.kind == QStringLiteral("open"); });
    ASSERT_NE(open, asked.end());
    EXPECT_TRUE(open->text.contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(open->text.contains(QStringLiteral("All files (*)")));
    EXPECT_EQ(open->caption, QStringLiteral("txt")) << "the default extension";
}

TEST(ConsoleCaptions, AButtonsAccessibleNameFollowsItsCaption) {
    ConsoleRig rig(3420);
    ConsoleControls& c = rig.console().controls();
    EXPECT_EQ(c.openClose->accessibleName(), QStringLiteral("Open"));
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(c.openClose->text(), QStringLiteral("Close"));
    EXPECT_EQ(c.openClose->accessibleName(), QStringLiteral("Close"));
    c.openClose->click();
    EXPECT_EQ(c.openClose->accessibleName(), QStringLiteral("Open"));
    EXPECT_FALSE(rig.console().windowIcon().isNull());
}

TEST(ConsoleRecording, SamplesSurviveADestructionWithoutTheCloseSteps) {
    ConsoleRig rig(3420);
    ConsoleControls& c = rig.console().controls();
    ASSERT_TRUE(rig.Open());
    c.folder->setText(rig.folder());
    c.save->click();
    ASSERT_TRUE(c.save->isChecked());
    // Copied now, because the recorder goes away with the console.
    const QString csv = rig.console().recorder().csvPath();
    // Two status polls, one sample each, both still waiting in the queue.
    const size_t before = rig.Commands().size();
    // Counting starts at `before`, so polls from before the recording do not pass for samples.
    ASSERT_TRUE(ConsoleRig::WaitFor(
        [&] {
            const auto commands = rig.Commands();
            return std::count(commands.begin() + static_cast<long>(before), commands.end(),
                              std::string("C10")) >= 2;
        },
        5s));
    // The station notes a command on receiving it; the console still needs a moment to take in the
    // answer.
    ConsoleRig::Pump(100ms);

    // From here on `c` refers to a destroyed console and must not be used.
    rig.DestroyWithoutClose();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Header, at least two rows, and the empty piece after the last line end.
    EXPECT_GE(rows.size(), 4) << "the samples in the queue were written";
}

}  // namespace
