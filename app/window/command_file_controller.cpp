#include "command_file_controller.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "command_file.h"
#include "console_controls.h"
#include "console_core.h"
#include "prompts.h"
#include "run_progress_view.h"

CommandFileController::CommandFileController(ConsoleControls& controls, ConsoleCore& core,
                                             IPrompts& prompts)
    : controls_(controls), core_(core), prompts_(prompts) {
    progress_ = new RunProgressView(controls_.cmdFile, core_);
    QObject::connect(controls_.cmdOpen, &QPushButton::clicked, controls_.cmdFile,
                     [this] { OnOpen(); });
    QObject::connect(controls_.send, &QPushButton::clicked, controls_.cmdFile,
                     [this] { OnSend(); });
}

void CommandFileController::OnOpen() {
    const QString current = controls_.cmdPath->text().trimmed();
    // The dialog starts in the folder of the path now shown, or gets an empty folder when there is
    // none.
    const QString path =
        prompts_.OpenFileIn(current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
                            CommandFileFilter(), QStringLiteral("txt"));
    if (path.isEmpty()) {
        return;
    }
    controls_.cmdPath->setText(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;  // the old list stays
    }
    CommandFileRun& run = core_.fileRun();
    run.fileCommands = ParseCommandFile(file.readAll());
    // A new list starts from its first line, not from where the old one stood.
    run.fileCommandIndex = 0;
}

void CommandFileController::OnSend() {
    if (!core_.isOpen()) {
        return;
    }
    CommandFileRun& run = core_.fileRun();
    // The caption doubles as the running state: anything but "Send" means a run is on and the
    // click stops it. Changing the caption text means changing it here, below and in Stop.
    if (controls_.send->text() != QStringLiteral("Send")) {
        Stop();
        return;
    }
    if (run.fileCommands.empty()) {
        prompts_.Message(QStringLiteral("cmd array is empty"), QStringLiteral("warning"));
        return;
    }
    run.fileLoop = controls_.loop->isChecked();
    // Without looping the repeat field is ignored and 0 is stored; text that is not a number also
    // gives 0.
    run.fileRepeats = run.fileLoop ? controls_.repeat->text().toInt() : 0;
    core_.SetSendDelayMs(controls_.interval->text().toInt());
    run.fileSending = true;
    core_.ShowMessage(QString(), 0);
    // Lines after the first "END" are never reached; line 0 goes out whatever it holds.
    progress_->StartFile(
        std::max<int>(static_cast<int>(run.fileCommands.indexOf(kFileListEnd, 1)), 1), run.fileLoop,
        run.fileRepeats);
    core_.SubmitFileLine(0);
    controls_.loop->setEnabled(false);
    controls_.repeat->setEnabled(false);
    controls_.interval->setEnabled(false);
    SetCaption(controls_.send, QStringLiteral("Stop"));
}

void CommandFileController::Stop() {
    core_.fileRun().fileSending = false;
    controls_.loop->setEnabled(true);
    controls_.repeat->setEnabled(true);
    controls_.interval->setEnabled(true);
    SetCaption(controls_.send, QStringLiteral("Send"));
    progress_->StopFile();
}
