#pragma once

#include <QString>
#include <QStringList>

#include "exchange_record.h"

// The traffic panel's filter by command, as typed: words separated by blanks or commas; a word
// shows the commands that begin with it, a word after '-' hides them ("-C10" hides the 1 s
// status polls, "C5 C6" shows only those). Letters are compared without case. Empty: every
// command.
class TrafficCommandFilter {
  public:
    TrafficCommandFilter() = default;
    explicit TrafficCommandFilter(const QString& typed);

    bool Passes(const ExchangeRecord& record) const;
    bool Passes(const QString& command) const;
    bool empty() const { return shown_.isEmpty() && hidden_.isEmpty(); }

  private:
    QStringList shown_;
    QStringList hidden_;
};
