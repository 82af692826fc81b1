// File and folder choosers open where the control's current path points; the traffic panel
// saves through the prompts' SaveFile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "recorder.h"
#include "recording_prompts.h"
#include "traffic_log.h"
#include "traffic_panel.h"
#include "zr_tool_dlg.h"

namespace {

// Keeps where each chooser was asked to open.
class PlacePrompts final : public IPrompts {
  public:
    void Message(const QString& text, const QString&) override { messages << text; }
    // Cancel is the answer to every question, so nothing that needs a confirmation goes ahead.
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
    QString OpenFileIn(const QString& folder, const QString&, const QString&) override {
        openedIn << folder;
        // An empty path is what a cancelled chooser gives, so the test sees only the folder that
        // was asked for.
        return {};
    }
    QString BrowseFolderIn(const QString& folder, const QString&) override {
        browsedIn << folder;
        return {};
    }
    QString SaveFile(const QString& title, const QString&, const QString& suggested) override {
        saveTitles << title;
        suggestions << suggested;
        // The path is empty until a test sets it, so a save counts as cancelled by default.
        return savePath;
    }
    QStringList messages, openedIn, browsedIn, saveTitles, suggestions;
    QString savePath;
};

TEST(ChooserFolders, OpenInTheFolderOfTheCurrentPath) {
    QTemporaryDir dir;
    PlacePrompts prompts;
    ConsoleOptions options;
    options.prompts = &prompts;
    options.moduleFolder = dir.path();
    options.logFolder = dir.path();
    options.recordFolder = dir.path();
    // An empty list keeps the serial ports of the machine running the test out of the console.
    options.systemPorts = [] { return SerialPortEntries{}; };
    CZR_ToolDlg console(options);
    ASSERT_TRUE(console.OnInitDialog());
    ConsoleControls& c = console.controls();

    // Neither the cmds folder nor the file is ever created, so the folder has to come from the
    // text of the path alone.
    c.cmdPath->setText(dir.filePath("cmds/run.txt"));
    c.cmdOpen->click();
    c.cmdPath->clear();
    c.cmdOpen->click();
    // The first click gives the path's parent folder; the second, with the control cleared, gives
    // an empty string.
    EXPECT_EQ(prompts.openedIn, (QStringList{dir.filePath("cmds"), QString()}));

    c.path->click();
    EXPECT_EQ(prompts.browsedIn, QStringList{dir.path()}) << "the recording folder";
    console.OnClose();
}

TEST(ChooserFolders, TrafficIsSavedWhereThePromptsSayAndTheNextSaveStartsThere) {
    QTemporaryDir dir;
    PlacePrompts prompts;
    TrafficLog log(10);
    TrafficPanel panel(
        log, [] { return StationModel::Da3480; }, prompts, nullptr);
    auto* save = panel.findChild<QPushButton*>("TrafficSave");
    ASSERT_NE(save, nullptr);

    save->click();  // cancelled
    prompts.savePath = dir.filePath("traffic.csv");
    save->click();
    save->click();
    EXPECT_EQ(prompts.saveTitles.size(), 3);
    // The suggestion is the last path really saved to: empty for the first save, still empty for
    // the second because the first was cancelled, and traffic.csv for the third.
    EXPECT_EQ(prompts.suggestions, (QStringList{QString(), QString(), prompts.savePath}));
    // Nothing was put into the log, so even an empty log has to produce a file.
    EXPECT_TRUE(QFile::exists(prompts.savePath));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
