#pragma once

#include <QString>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link_frame.h"
#include "serial_port.h"
#include "transport.h"

// Bytes the receive buffer holds: a whole reply of the largest payload (201 bytes) with room
// to spare. What comes beyond it before the receiver takes it is dropped and reported.
inline constexpr int COMM_PACKET_MAX_SIZE = kReceiveBufferMin;

// Frames and replies over a serial port. Send and Receive run on the link worker thread;
// OnSerialRx runs on the thread that owns the port, whenever it has bytes waiting.
class SerialTransport final : public ITransport {
  public:
    using ErrorSink = std::function<void(const QString&)>;

    SerialTransport(ISerialPort& port, ErrorSink reportError);

    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override {
        return SerialSend(payload, n, timeoutSeconds);
    }
    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override {
        return SerialReceive(payloadOut, lengthOut, timeoutSeconds);
    }
    LinkResult ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                             uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;

    // Frames the payload, forgets bytes left from an earlier exchange and writes the frame.
    LinkResult SerialSend(const uint8_t* payload, int n, int timeoutSeconds);
    // Assembles the reply; each wait for more bytes lasts at most timeoutSeconds.
    LinkResult SerialReceive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds);
    // Moves the waiting bytes into the receive buffer. Returns 0.
    int OnSerialRx();
    // The port has closed: a receiver waiting for bytes gives up at once.
    void OnPortClosed();

    // Bytes received and not yet taken.
    int PendingLength() const;
    // Length of one time-out second; tests shorten it.
    void SetSecondLength(std::chrono::milliseconds second) { second_ = second; }

  private:
    LinkResult ReadStep(uint8_t* at, int room, std::chrono::milliseconds bound);

    ISerialPort& port_;
    ErrorSink reportError_;
    std::chrono::milliseconds second_{1000};

    mutable std::mutex rxLock;
    std::array<uint8_t, COMM_PACKET_MAX_SIZE> rxBuffer{};
    int32_t rxLength = 0;
    // rxEvent: auto-reset, set when bytes have been added to rxBuffer.
    bool rxEventSet = false;
    // The overflow of a full buffer is logged once, until the buffer is emptied again.
    bool rxOverflowReported = false;
    std::condition_variable rxEvent;
};
