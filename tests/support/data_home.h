#pragma once

// Points $XDG_DATA_HOME at a folder of the test's own for its life, so that the runs that fall
// back there (and the lists that read them) are the test's and not the machine's.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ScopedDataHome {
  public:
    explicit ScopedDataHome(const QString& folder)
        : had_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), old_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    }
    ~ScopedDataHome() {
        if (had_) {
            qputenv("XDG_DATA_HOME", old_);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

  private:
    bool had_;
    QByteArray old_;
};
