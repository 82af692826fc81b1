#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A serial lock file, LCK..NAME in the system's lock folder. QSerialPort makes one for each port
// it opens and refuses a port whose lock file it cannot take over: one left by a program that
// died and that this user may not remove blocks every later open of the port.
struct SerialLock {
    enum class Process { Running, Gone, Unknown };

    QString path;       // "/run/lock/LCK..ttyUSB0"
    qint64 pid = 0;     // the process the file names; 0 when it names none
    QString program;    // the program the file names or, while it runs, the process's name
    QString owner;      // the user the file belongs to
    bool mine = false;  // it belongs to this user, who may remove it
    Process process = Process::Unknown;
};

// The folders QSerialPort keeps its lock files in on Linux (/var/lock is often a link to
// /run/lock).
QStringList DefaultSerialLockFolders();

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3, as QSerialPort names them.
QString SerialLockFileName(const QString& portPath);

// The device a port path leads to (a link such as /dev/serial/by-id/... resolved), or the path
// itself when it leads nowhere. Ports are opened and their locks looked for by it, so that two
// programs opening one device by different names see each other's lock.
QString SerialDevicePath(const QString& portPath);

// The lock file of a port, when there is one in the folders.
std::optional<SerialLock> FindSerialLock(const QString& portPath, const QStringList& folders);

// Every serial lock file in the folders, each once even where two folders are the same.
std::vector<SerialLock> ListSerialLocks(const QStringList& folders);

// Which lock file, whose it is and what to do about it, in one sentence.
QString DescribeSerialLock(const SerialLock& lock);

// The message for a port that could not be opened: "cannot open PATH: <system text>", and, when
// a lock file of the port stands in the way, that file, whether its process still runs and how
// to remove a stale one.
QString SerialOpenFailureText(const QString& portPath, int errorCode,
                              const QStringList& lockFolders = DefaultSerialLockFolders());
