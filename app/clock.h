#pragma once

#include <QDateTime>

// Every local time the program formats comes from here, so tests can fix it.
class IClock {
  public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemClock final : public IClock {
  public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};
