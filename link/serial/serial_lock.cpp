/*
 * Finds the lock files of serial ports, reads whom they name and words that for the user. A port
 * path is resolved to its device, turned into a lock name and looked for folder by folder; the
 * file found is read into a SerialLock, whose process state decides the advice given. Nothing is
 * locked or removed here, and each result is a snapshot: the process may end or the file vanish
 * before the message is read.
 */
#include "serial_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// A process exists when it may be signalled or exists under another user.
bool ProcessRuns(qint64 pid) {
    // Signal 0 delivers nothing; kill then only checks the target.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString ProcessName(qint64 pid) {
    // The kernel keeps at most 15 characters of the name here, so a longer one comes back cut.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// QLockFile writes "PID\nPROGRAM\nHOST\n"; UUCP-style locks hold the PID alone, padded with
// spaces. A file that starts otherwise names no process.
SerialLock ReadLock(const QString& path) {
    SerialLock lock;
    lock.path = path;
    struct stat status {};
    // When stat fails, the owner stays empty and mine stays false, so the advice later falls back
    // to sudo.
    if (stat(QFile::encodeName(path).constData(), &status) == 0) {
        lock.owner = UserName(status.st_uid);
        lock.mine = status.st_uid == getuid() || getuid() == 0;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.read(4096).split('\n');
        bool numeric = false;
        // "  1234" alone gives pid 1234 and an empty program, as value(1) of a missing line is
        // empty; "1234\nterm\nhost\n" gives the program "term" as well.
        const qint64 pid = lines.value(0).trimmed().toLongLong(&numeric);
        if (numeric && pid > 0) {
            lock.pid = pid;
            lock.program = QString::fromLocal8Bit(lines.value(1).trimmed());
        }
    }
    // Without a pid the state stays Unknown, which is kept apart from Gone because nothing could
    // be checked.
    if (lock.pid > 0) {
        lock.process =
            ProcessRuns(lock.pid) ? SerialLock::Process::Running : SerialLock::Process::Gone;
        if (lock.process == SerialLock::Process::Running && lock.program.isEmpty()) {
            lock.program = ProcessName(lock.pid);
        }
    }
    return lock;
}

}  // namespace

QStringList DefaultSerialLockFolders() {
    return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
}

QString SerialLockFileName(const QString& portPath) {
    QString name = portPath;
    if (name.startsWith(QLatin1String("/dev/"))) {
        name.remove(0, 5);
    }
    // The prefix has to be gone by now, or its slashes would turn into underscores too: /dev/pts/3
    // becomes pts/3, then pts_3.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QString SerialDevicePath(const QString& portPath) {
    // The canonical path is empty for a device that does not exist, so an unplugged adapter's port
    // is still looked up by the path as given.
    const QString device = QFileInfo(portPath).canonicalFilePath();
    return device.isEmpty() ? portPath : device;
}

std::optional<SerialLock> FindSerialLock(const QString& portPath, const QStringList& folders) {
    const QString name = SerialLockFileName(SerialDevicePath(portPath));
    // The order of the folders counts: the first one holding the file wins.
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path)) {
            return ReadLock(path);
        }
    }
    return std::nullopt;
}

std::vector<SerialLock> ListSerialLocks(const QStringList& folders) {
    std::vector<SerialLock> locks;
    QSet<QString> seenFolders;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Comparing resolved paths lists a folder once even when another entry links to it; a
        // folder that does not exist resolves to an empty path and is skipped.
        const QString canonical = dir.canonicalPath();
        if (canonical.isEmpty() || seenFolders.contains(canonical)) {
            continue;
        }
        seenFolders.insert(canonical);
        for (const QString& name :
             dir.entryList({QStringLiteral("LCK..*")}, QDir::Files | QDir::System, QDir::Name)) {
            locks.push_back(ReadLock(dir.filePath(name)));
        }
    }
    return locks;
}

QString DescribeSerialLock(const SerialLock& lock) {
    // The arguments go in together, so a percent sign inside a path is not taken for a marker by a
    // later replacement.
    const QString remove = QStringLiteral("remove it: %1rm %2")
                               .arg(lock.mine ? QString() : QStringLiteral("sudo "), lock.path);
    QString who = QStringLiteral("process %1").arg(lock.pid);
    // For pid 1234 of user root this gives "term (process 1234, user root)" when the program is
    // known, else "process 1234 (user root)".
    if (!lock.program.isEmpty()) {
        who = QStringLiteral("%1 (%2%3)")
                  .arg(lock.program, who,
                       lock.owner.isEmpty() ? QString() : QStringLiteral(", user ") + lock.owner);
    } else if (!lock.owner.isEmpty()) {
        who += QStringLiteral(" (user %1)").arg(lock.owner);
    }
    switch (lock.process) {
        case SerialLock::Process::Running:
            return QStringLiteral(
                       "lock file %1 belongs to %2, which is still running: close "
                       "that program first")
                .arg(lock.path, who);
        case SerialLock::Process::Gone:
            return QStringLiteral("lock file %1 was left by %2, which is no longer running; %3")
                .arg(lock.path, who, remove);
        // The pid is 0 here, so the text built in who is left out of the message below.
        case SerialLock::Process::Unknown:
            break;
    }
    return QStringLiteral(
               "lock file %1%2 names no process that can be checked; if no program "
               "uses the port, %3")
        .arg(lock.path,
             lock.owner.isEmpty() ? QString() : QStringLiteral(" (user %1)").arg(lock.owner),
             remove);
}

QString SerialOpenFailureText(const QString& portPath, int errorCode,
                              const QStringList& lockFolders) {
    QString text = QStringLiteral("cannot open %1").arg(portPath);
    if (errorCode > 0) {
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorCode));
    }
    // Added whatever the error code, so a lock file is named even when the system text points
    // elsewhere.
    if (const std::optional<SerialLock> lock = FindSerialLock(portPath, lockFolders)) {
        text += QStringLiteral("; ") + DescribeSerialLock(*lock);
    }
    return text;
}
