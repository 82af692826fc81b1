/*
 * Keeps a progress label in step with a command file or an address range being sent. ConsoleCore's
 * signals and the StartFile and StopFile calls change progress_, and Refresh then copies its text
 * into the label. Each change must be followed by Refresh, because the label does not watch
 * progress_ itself.
 */
#include "run_progress_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "console_core.h"

RunProgressView::RunProgressView(QGroupBox* cmdFile, ConsoleCore& core) : QObject(cmdFile) {
    label_ = new QLabel(cmdFile);
    label_->setObjectName(QStringLiteral("Progress"));
    label_->setAccessibleName(QStringLiteral("Progress"));
    // rowCount() is the first row past the existing ones, so the label lands below them and spans
    // the full width.
    if (auto* grid = qobject_cast<QGridLayout*>(cmdFile->layout())) {
        grid->addWidget(label_, grid->rowCount(), 0, 1, grid->columnCount());
    }
    connect(&core, &ConsoleCore::fileLineSubmitted, this, [this](int index) {
        progress_.OnFileLine(index);
        Refresh();
    });
    connect(&core, &ConsoleCore::rangeStarted, this, [this](int first, int last) {
        progress_.StartRange(first, last);
        Refresh();
    });
    connect(&core, &ConsoleCore::rangeStepDone, this, [this](int address) {
        progress_.OnRangeStep(address);
        Refresh();
    });
}

void RunProgressView::StartFile(int lineCount, bool loop, int repeats) {
    progress_.StartFile(lineCount, loop, repeats);
    Refresh();
}

void RunProgressView::StopFile() {
    progress_.StopFile();
    Refresh();
}

void RunProgressView::Refresh() {
    const QString text = progress_.Text();
    label_->setText(text);
    // A value text is read out by its value.
    label_->setAccessibleName(text.isEmpty() ? QStringLiteral("Progress") : text);
}
