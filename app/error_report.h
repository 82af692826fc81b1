#pragma once

#include <QString>

class IClock;

// The console's error log: a file "log" in the given folder, one stamped line per report,
// rotated once it holds more than 5000 lines.
class ErrorReport {
  public:
    ErrorReport(QString folder, const IClock& clock);
    void Write(const QString& message, const QString& sourceName, int line);
    QString path() const;

  private:
    QString folder_;
    const IClock& clock_;
};
