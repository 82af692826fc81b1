#pragma once

#include <QString>

// The syslog priority of a gateway log line, for the journal: errors (3) stop something or lose
// data, warnings (4) are a fault the gateway works around, the rest is information (6).
int LogPriority(const QString& line);

// True when stderr is the journal's stream: systemd names it in JOURNAL_STREAM as
// "DEVICE:INODE", and a line there may start with its priority as "<N>".
bool StderrIsJournal();

// The line as it goes to stderr: with its priority for the journal (which keeps the time), with
// the time otherwise.
QString StderrLine(const QString& line, bool journal, const QString& time);
