#pragma once

#include <QObject>

#include "run_progress.h"

class ConsoleCore;
class QLabel;
class QGroupBox;

// Shows RunProgress under the command-file controls, beside Send/Stop.
class RunProgressView : public QObject {
    Q_OBJECT

  public:
    RunProgressView(QGroupBox* cmdFile, ConsoleCore& core);

    void StartFile(int lineCount, bool loop, int repeats);
    void StopFile();
    QLabel* label() const { return label_; }

  private:
    void Refresh();

    RunProgress progress_;
    QLabel* label_ = nullptr;  // child of the group
};
