/*
 * Checks the message for a serial port that cannot be opened, the listing of lock files, and the
 * lock an open port really makes. The SerialLockTest cases write invented lock files into a
 * temporary folder and pass only folders of their own to the functions, so locks on the machine do
 * not affect them. The SerialLockOfAnOpenPort cases instead open a ScriptedStation's
 * pseudo-terminal through SerialPortKit and look in the default lock folders, which ties the
 * invented names and contents to what the serial port does.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "scripted_station.h"
#include "serial_lock.h"
#include "serial_port_kit.h"

namespace {

// No process ever has this id: it is above the kernel's largest.
constexpr qint64 kNoSuchProcess = 99999999;

// Files written by a test belong to the user running it, so this name is the owner expected in the
// messages and in SerialLock::owner.
QString Me() {
    return QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
}

class SerialLockTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Returns the full path. The content is on disk by then, because the QFile closes as it goes
    // out of scope. An existing file of that name is overwritten.
    QString Write(const QString& name, const QByteArray& content) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    // Passes EEXIST, which gives the "File exists" part of the expected texts, and searches the
    // temporary folder only.
    QString Failure(const QString& port) {
        return SerialOpenFailureText(port, EEXIST, {folder.path()});
    }

    QTemporaryDir folder;
};

TEST_F(SerialLockTest, FailureWithoutALockGivesTheSystemTextOnly) {
    // This lock names a running process but another port, so a search that ignored the port's name
    // would wrongly add it to the message.
    Write(QStringLiteral("LCK..ttyUSB1"), QByteArray::number(getpid()) + "\n");
    EXPECT_EQ(Failure(QStringLiteral("/dev/ttyUSB0")), "cannot open /dev/ttyUSB0: File exists");
    // Error 0 stands for no system error: the text then ends after the port, without a colon.
    EXPECT_EQ(SerialOpenFailureText(QStringLiteral("/dev/ttyUSB0"), 0, {folder.path()}),
              "cannot open /dev/ttyUSB0");
}

struct LockCase {
    const char* name;
    const char* port;
    // "LCK.." and the device's path below /dev, with a slash turned into an underscore: /dev/pts/3
    // gives LCK..pts_3.
    const char* file;
    QByteArray content;
    QString says;  // after "cannot open PORT: File exists; "; %1 the lock file, %2 this user
};

TEST_F(SerialLockTest, FailureNamesTheLockFileAndWhetherItsProcessRuns) {
    const QByteArray me = QByteArray::number(getpid());
    const LockCase cases[] = {
        {"left by a program that still runs", "/dev/ttyUSB0", "LCK..ttyUSB0",
         me + "\nzr_gateway\nbench\n",
         QStringLiteral("lock file %1 belongs to zr_gateway (process ") + me +
             ", user %2), which is still running: close that program first"},
        {"left by a program that died", "/dev/ttyUSB0", "LCK..ttyUSB0",
         QByteArray::number(kNoSuchProcess) + "\nzr_gateway\nbench\n",
         QStringLiteral("lock file %1 was left by zr_gateway (process ") +
             QString::number(kNoSuchProcess) +
             ", user %2), which is no longer running; remove it: rm %1"},
        {"a UUCP lock, padded, of a process that died", "/dev/ttyS0", "LCK..ttyS0",
         "  " + QByteArray::number(kNoSuchProcess) + "\n",
         QStringLiteral("lock file %1 was left by process ") + QString::number(kNoSuchProcess) +
             " (user %2), which is no longer running; remove it: rm %1"},
        {"a pseudo-terminal's lock with an unreadable content", "/dev/pts/3", "LCK..pts_3",
         "\x01\x02garbage",
         "lock file %1 (user %2) names no process that can be checked; if no program uses the "
         "port, remove it: rm %1"},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.file, c.content);
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the path is not
        // taken for a placeholder. It also replaces both %1 in the texts that end with "rm %1".
        EXPECT_EQ(Failure(c.port), QStringLiteral("cannot open %1: File exists; ").arg(c.port) +
                                       c.says.arg(path, Me()));
        // Two cases use LCK..ttyUSB0, and each case should find only its own file in the folder.
        QFile::remove(path);
    }
}

TEST_F(SerialLockTest, ListsEachLockFileOnceWithItsState) {
    QTemporaryDir other;
    // The same folder is reachable by a second path, so each lock would be listed twice if folders
    // were compared by their spelling.
    ASSERT_TRUE(QFile::link(folder.path(), other.filePath(QStringLiteral("lock"))));
    Write(QStringLiteral("LCK..ttyUSB0"), QByteArray::number(getpid()) + "\nzr_tool\nbench\n");
    Write(QStringLiteral("LCK..ttyS1"), QByteArray::number(kNoSuchProcess) + "\n");
    Write(QStringLiteral("other.lock"), "1\n");

    const std::vector<SerialLock> locks =
        ListSerialLocks({folder.path(), other.filePath(QStringLiteral("lock")),
                         folder.filePath(QStringLiteral("missing"))});
    // Two remain of all that is offered: the linked folder adds no duplicates, other.lock lacks
    // the "LCK.." prefix, and the missing folder adds nothing.
    ASSERT_EQ(locks.size(), 2u);
    // ttyS1 comes first although it was written last, so the order does not follow creation. The
    // path is the one through the folder given first.
    EXPECT_EQ(locks[0].path, folder.filePath(QStringLiteral("LCK..ttyS1")));
    EXPECT_EQ(locks[0].process, SerialLock::Process::Gone);
    EXPECT_EQ(locks[1].path, folder.filePath(QStringLiteral("LCK..ttyUSB0")));
    EXPECT_EQ(locks[1].process, SerialLock::Process::Running);
    EXPECT_EQ(locks[1].pid, getpid());
    EXPECT_EQ(locks[1].program, "zr_tool");
    EXPECT_EQ(locks[1].owner, Me());
    EXPECT_TRUE(locks[1].mine);
}

// The lock file QSerialPort makes for an open port is the one looked for: same folder, same name.
TEST(SerialLockOfAnOpenPort, IsFoundUnderTheNameTheSerialPortGivesIt) {
    ScriptedStation station;
    ASSERT_TRUE(station.ok());
    const QString port = QString::fromStdString(station.slavePath());
    SerialPortKit kit;
    ASSERT_TRUE(kit.Open(port));
    const std::optional<SerialLock> lock = FindSerialLock(port, DefaultSerialLockFolders());
    // The lookup needs the port open, but its result is a copy, so the port can be closed before
    // an assertion may end the test.
    kit.Close(0);
    ASSERT_TRUE(lock.has_value()) << SerialLockFileName(port).toStdString();
    EXPECT_EQ(lock->pid, getpid());
    EXPECT_EQ(lock->process, SerialLock::Process::Running);
    // Closing must take the lock file away too.
    EXPECT_FALSE(FindSerialLock(port, DefaultSerialLockFolders()).has_value());
}

// A port opened through a link (/dev/serial/by-id/..., a simulator's link) is locked under its
// device's name: a second kit opening the device by either name is refused while the first
// holds it, and the lock is found by either name.
TEST(SerialLockOfAnOpenPort, OpenedThroughALinkLocksTheDeviceItself) {
    ScriptedStation station;
    ASSERT_TRUE(station.ok());
    const QString device = QString::fromStdString(station.slavePath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("station"));
    ASSERT_TRUE(QFile::link(device, link));
    SerialPortKit first;
    ASSERT_TRUE(first.Open(link));
    for (const QString& name : {device, link}) {
        SCOPED_TRACE(name.toStdString());
        SerialPortKit second;
        EXPECT_FALSE(second.Open(name));
        // The reason told is the lock, not whatever errno the lock check left behind.
        EXPECT_EQ(second.LastErrorCode(), EBUSY) << std::strerror(second.LastErrorCode());
        const std::optional<SerialLock> lock = FindSerialLock(name, DefaultSerialLockFolders());
        ASSERT_TRUE(lock.has_value());
        // Both kits live in this process, so the refused attempt must leave the first kit's lock
        // in place for the next pass.
        EXPECT_EQ(lock->pid, getpid());
    }
    first.Close(0);
    SerialPortKit again;
    // Opening by the device's name shows that closing released the lock taken through the link.
    EXPECT_TRUE(again.Open(device));
    again.Close(0);
}

}  // namespace
