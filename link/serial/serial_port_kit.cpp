#include "serial_port_kit.h"

#include <QThread>
#include <cerrno>
#include <iterator>

#include "posting_unseen.h"
#include "serial_lock.h"

// As a child of the kit, port_ moves along when the kit is moved to another thread.
SerialPortKit::SerialPortKit(QObject* parent) : QObject(parent), port_(this) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialPortKit::SerialRx);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortKit::OnPortError);
}

SerialPortKit::~SerialPortKit() {
    if (port_.isOpen()) {
        port_.close();
    }
}

bool SerialPortKit::Open(const QString& portName) {
    if (portName.isEmpty()) {
        return false;
    }
    if (port_.isOpen()) {
        Close(kSerialCloseWaitMs);
    }
    // By its device, so that the lock file is the one any other program opening it sees.
    port_.setPortName(SerialDevicePath(portName));
    if (!port_.open(QIODevice::ReadWrite)) {
        RecordError();
        // Refused for a lock another open holds: errno is whatever the lock check left behind
        // (often ENOENT, "No such file or directory", for a port that is there).
        const std::optional<SerialLock> lock = FindSerialLock(portName, DefaultSerialLockFolders());
        if (port_.error() == QSerialPort::PermissionError && lock &&
            lock->process == SerialLock::Process::Running) {
            lastErrorCode_ = EBUSY;
        }
        return false;
    }
    open_ = true;
    lost_ = false;
    return true;
}

bool SerialPortKit::SetState(int baudRate, int dataBits, int parity, int stopBitCode) {
    // Parity and stop-bit codes as the line-settings message shows them.
    static constexpr QSerialPort::Parity kParities[] = {
        QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
        QSerialPort::MarkParity, QSerialPort::SpaceParity};
    static constexpr QSerialPort::StopBits kStopBits[] = {
        QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    // Both codes index the tables above, so they are checked first: parity 0 to 4, stop bits 0 to
    // 2. Data bits 5 to 8 equal the enum's own values, which makes the cast below valid.
    if (parity < 0 || parity >= static_cast<int>(std::size(kParities)) || stopBitCode < 0 ||
        stopBitCode >= static_cast<int>(std::size(kStopBits)) || dataBits < 5 || dataBits > 8) {
        lastErrorCode_ = EINVAL;
        return false;
    }
    // RecordError prefers errno, so a value left by an earlier call must not pass for this
    // failure. The chain below stops at the first refused setting and does not roll back those
    // before it.
    errno = 0;
    const bool applied = port_.setBaudRate(baudRate) &&
                         port_.setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                         port_.setParity(kParities[parity]) &&
                         port_.setStopBits(kStopBits[stopBitCode]);
    if (!applied) {
        RecordError();
    }
    return applied;
}

int SerialPortKit::Write(const uint8_t* bytes, int n) {
    if (n <= 0 || !open_) {
        return 0;
    }
    if (QThread::currentThread() == thread()) {
        return WriteNow(QByteArray(reinterpret_cast<const char*>(bytes), n));
    }
    // The owner thread carries it out; if the kit is gone by then, nothing is written.
    const PostingUnseenByThreadSanitizer unseen;
    // The caller's buffer may be gone when the queued call runs, so the bytes are copied now.
    const QByteArray copy(reinterpret_cast<const char*>(bytes), n);
    QMetaObject::invokeMethod(
        this, [this, copy] { WriteNow(copy); }, Qt::QueuedConnection);
    return 0;
}

int SerialPortKit::WriteNow(const QByteArray& bytes) {
    // Checked again because the port may have closed between queueing and running.
    if (!port_.isOpen()) {
        return 0;
    }
    const qint64 written = port_.write(bytes);
    if (written < 0) {
        RecordError();
        return 0;
    }
    return static_cast<int>(written);
}

int SerialPortKit::Read(uint8_t* buffer, int capacity) {
    if (!port_.isOpen() || capacity <= 0) {
        return 0;
    }
    const qint64 count = port_.read(reinterpret_cast<char*>(buffer), capacity);
    // With 5000 bytes waiting and a capacity of 4096, 904 stay behind. The signal is queued rather
    // than emitted, so the handler that called Read returns before it is called again.
    if (port_.bytesAvailable() > 0) {
        // readyRead comes only with new bytes: tell again about those left behind.
        QMetaObject::invokeMethod(this, &SerialPortKit::SerialRx, Qt::QueuedConnection);
    }
    return count > 0 ? static_cast<int>(count) : 0;
}

void SerialPortKit::Close(int waitMs) {
    // A port that is already closed sends no second PortClosed, and lost_ keeps its value.
    if (!port_.isOpen()) {
        open_ = false;
        return;
    }
    if (port_.bytesToWrite() > 0 && waitMs > 0) {
        port_.waitForBytesWritten(waitMs);
    }
    // lost_ is set before open_ turns false: a receiver that sees the port closed reads lost_ next
    // to choose its result.
    lost_ = false;
    port_.close();
    open_ = false;
    emit PortClosed();
}

void SerialPortKit::OnPortError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) {
        return;
    }
    // The code is saved before the port is closed, as closing may change errno.
    RecordError();
    // The device went away (unplugged adapter, closed pseudo-terminal): let go of it, or its
    // read notifier keeps firing with the same error.
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (gone && port_.isOpen()) {
        lost_ = true;
        port_.close();
        open_ = false;
        emit PortClosed();
    }
}

void SerialPortKit::RecordError() {
    // The system's own code where there is one, else the port's error kind.
    lastErrorCode_ = errno != 0 ? errno : static_cast<int>(port_.error());
}
