#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <atomic>

#include "serial_port.h"

// The serial port over QSerialPort. It lives on the thread that owns it (the console's window
// thread); QSerialPort is not thread-safe, so a write asked for from another thread is queued
// to the owner thread and reported as still under way.
class SerialPortKit final : public QObject, public ISerialPort {
    Q_OBJECT

  public:
    explicit SerialPortKit(QObject* parent = nullptr);
    ~SerialPortKit() override;

    bool Open(const QString& portName) override;
    bool SetState(int baudRate, int dataBits, int parity, int stopBitCode) override;
    int LastErrorCode() const override { return lastErrorCode_; }
    int Write(const uint8_t* bytes, int n) override;
    int Read(uint8_t* buffer, int capacity) override;
    void Close(int waitMs) override;
    bool IsOpen() const override { return open_; }
    bool WasLost() const override { return lost_; }

  signals:
    // Received bytes are waiting; emitted on the owner thread.
    void SerialRx();
    // The port was closed, by Close or because the device went away.
    void PortClosed();

  private:
    int WriteNow(const QByteArray& bytes);
    void OnPortError(QSerialPort::SerialPortError error);
    void RecordError();

    QSerialPort port_;
    std::atomic<bool> open_{false};
    std::atomic<bool> lost_{false};
    int lastErrorCode_ = 0;
};
