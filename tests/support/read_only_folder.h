#pragma once

// A folder nothing can be written into, even by root: its permissions lose every write bit, and
// when the test runs as root the calling thread also gives up CAP_DAC_OVERRIDE (capabilities are
// per thread) until the folder is restored. For a child process, DropWriteOverrideForChild() in a
// QProcess child-process modifier keeps root's bypass out of the program it runs.
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const QString& path) : path_(path) {
        old_ = QFile::permissions(path_);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        if (geteuid() == 0) {
            dropped_ = SetOverride(false);
        }
    }
    ~ReadOnlyFolder() {
        if (dropped_) {
            SetOverride(true);
        }
        QFile::setPermissions(path_, old_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when a write into the folder is really refused for this thread.
    bool Holds() const { return geteuid() != 0 || dropped_; }

    // In a forked child before exec: root's programs start without the write bypass.
    static void DropWriteOverrideForChild() {
        if (geteuid() == 0) {
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        }
    }

  private:
    // Clears or sets CAP_DAC_OVERRIDE in the calling thread's effective set.
    static bool SetOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) {
            return false;
        }
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
        return syscall(SYS_capset, &header, data) == 0;
    }

    QString path_;
    QFileDevice::Permissions old_;
    bool dropped_ = false;
};
