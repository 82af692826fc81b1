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
    // Lines of the log as this object last left it, so that a write does not re-read the whole
    // file; a log changed by anyone else (another size) is counted again.
    qint64 knownLines_ = -1;
    qint64 knownSize_ = -1;
};
