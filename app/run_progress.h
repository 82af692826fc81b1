#pragma once

#include <QString>

// Where a command-file run or a range command stands, as the console shows it beside Send/Stop:
// "line 2 of 5, pass 1 of 3" and "range 002..006: 3 of 5 done". Empty when nothing runs.
class RunProgress {
  public:
    // lineCount counts the lines before the list's end; repeats as the run's fileRepeats
    // (-1 endless, 0 one pass).
    void StartFile(int lineCount, bool loop, int repeats);
    // A line was handed on (or refused); line 0 after another line starts a new pass.
    void OnFileLine(int index);
    void StopFile();

    void StartRange(int firstAddress, int lastAddress);
    void OnRangeStep(int address);

    QString Text() const;

  private:
    bool fileRunning_ = false;
    int lineCount_ = 0;
    int passes_ = 1;  // 0: endless
    int pass_ = 0;
    int line_ = -1;

    bool rangeRunning_ = false;
    int firstAddress_ = 0;
    int lastAddress_ = 0;
    int address_ = -1;
};
