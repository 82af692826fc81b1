/*
 * Reads a whole settings file into memory through POSIX calls, with a limit on its size. The file
 * is opened first, then examined and read through that one descriptor, which closes itself on
 * every way out. Each failure leaves a message with the path in *error and returns nothing.
 */
#include "settings_file_read.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes the descriptor it holds.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // The sole owner closes the descriptor, which is why copying is ruled out: two copies would
    // close it twice. A failed open leaves -1, which is not closed.
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

QString Refused(const QString& path, const QString& why) {
    return QStringLiteral("cannot read %1: %2").arg(path, why);
}

// To be called straight after the failing call, as a later one may overwrite errno.
QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

std::optional<QByteArray> ReadSettingsFile(const QString& path, QString* error) {
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        *error = Refused(path, SystemError());
        return std::nullopt;
    }
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file examined is the one read even
    // if the path is replaced meanwhile.
    if (::fstat(fd.Get(), &info) != 0) {
        *error = Refused(path, SystemError());
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = Refused(path, QStringLiteral("it is not a regular file"));
        return std::nullopt;
    }
    const QString tooLarge =
        QStringLiteral("it is larger than %1 bytes, far more than a settings file holds")
            .arg(kSettingsFileSizeMax);
    if (info.st_size > kSettingsFileSizeMax) {
        *error = Refused(path, tooLarge);
        return std::nullopt;
    }
    // Read up to one byte past the limit: a file that grows meanwhile is refused all the same.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(kSettingsFileSizeMax) + 1);
    qsizetype have = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the end of the file or
    // a full buffer of 1048577 bytes.
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        // A signal interrupted the call before anything was read, so it is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = Refused(path, SystemError());
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        have += n;
    }
    if (have > kSettingsFileSizeMax) {
        *error = Refused(path, tooLarge);
        return std::nullopt;
    }
    // Cuts the buffer to what was read; an empty file gives an empty array, not a failure.
    bytes.resize(have);
    return bytes;
}
