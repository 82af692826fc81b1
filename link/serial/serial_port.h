#pragma once

#include <QString>
#include <cstdint>

// Line settings of every station: 115200 baud, 8 data bits, no parity, 1 stop bit.
// Parity and stop bits use the codes the line-settings message shows (0 = none, 0 = one).
inline constexpr int kSerialBaudRate = 115200;
inline constexpr int kSerialDataBits = 8;
inline constexpr int kSerialParityNone = 0;
inline constexpr int kSerialStopBitsOne = 0;

// How long Close waits for pending output before the port goes.
inline constexpr int kSerialCloseWaitMs = 500;

// Room of one read of the waiting bytes.
inline constexpr int kSerialReadChunk = 4096;

// The serial-port kit's operations. Open, SetState, Read and Close run on the thread that owns
// the port; Write and IsOpen may be called from any thread.
class ISerialPort {
  public:
    virtual ~ISerialPort() = default;
    // Opens the port by name (a device path on Linux). An empty name is refused untouched.
    virtual bool Open(const QString& portName) = 0;
    virtual bool SetState(int baudRate, int dataBits, int parity, int stopBitCode) = 0;
    // The system error code of the last failed operation.
    virtual int LastErrorCode() const = 0;
    // Bytes written at once; 0 when nothing could be written or the write is still under way.
    virtual int Write(const uint8_t* bytes, int n) = 0;
    // The bytes waiting, at most capacity; never blocks.
    virtual int Read(uint8_t* buffer, int capacity) = 0;
    virtual void Close(int waitMs) = 0;
    virtual bool IsOpen() const = 0;
    // The port closed because the device went away, not because it was asked to.
    virtual bool WasLost() const { return false; }
};
