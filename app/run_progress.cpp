/*
 * Tracks a command-file run and a range command independently, and Text joins the ones that are
 * running with "; ". Each start resets its own half, and steps that arrive while that half is
 * stopped are ignored.
 */
#include "run_progress.h"

#include <QStringList>

#include <algorithm>

void RunProgress::StartFile(int lineCount, bool loop, int repeats) {
    fileRunning_ = true;
    lineCount_ = std::max(lineCount, 1);
    // A loop with repeats 2 makes 3 passes, a negative count gives 0 for endless, and no loop
    // gives 1.
    passes_ = !loop ? 1 : repeats < 0 ? 0 : repeats + 1;
    pass_ = 0;
    line_ = -1;
}

void RunProgress::OnFileLine(int index) {
    if (!fileRunning_) {
        return;
    }
    // The test for pass 0 counts the first line handed on even when its index is not 0.
    if (index == 0 || pass_ == 0) {
        ++pass_;
    }
    line_ = index;
}

void RunProgress::StopFile() {
    fileRunning_ = false;
}

void RunProgress::StartRange(int firstAddress, int lastAddress) {
    rangeRunning_ = true;
    firstAddress_ = firstAddress;
    lastAddress_ = lastAddress;
    address_ = -1;
}

void RunProgress::OnRangeStep(int address) {
    if (!rangeRunning_) {
        return;
    }
    address_ = address;
    // A range ends itself at its last address, so it needs no stop call and Text drops it from
    // then on.
    if (address >= lastAddress_) {
        rangeRunning_ = false;
    }
}

QString RunProgress::Text() const {
    QStringList parts;
    if (fileRunning_ && line_ >= 0) {
        const QString passes = passes_ == 0 ? QStringLiteral("endless") : QString::number(passes_);
        parts << QStringLiteral("line %1 of %2, pass %3 of %4")
                     .arg(std::min(line_ + 1, lineCount_))
                     .arg(lineCount_)
                     .arg(pass_)
                     .arg(passes);
    }
    if (rangeRunning_) {
        const int done = address_ < 0 ? 0 : address_ - firstAddress_ + 1;
        parts << QStringLiteral("range %1..%2: %3 of %4 done")
                     .arg(firstAddress_, 3, 10, QLatin1Char('0'))
                     .arg(lastAddress_, 3, 10, QLatin1Char('0'))
                     .arg(done)
                     .arg(lastAddress_ - firstAddress_ + 1);
    }
    return parts.join(QStringLiteral("; "));
}
