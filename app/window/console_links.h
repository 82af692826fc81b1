#pragma once

#include <QStringList>

#include <functional>

#include "connection_controller.h"

class ConsoleNetwork;
class IPrompts;
class SerialPortKit;
class UsbLink;

// The console's links as the connection controller opens and closes them: its serial port, its
// USB station and its "ethernet" transport.
class ConsoleLinks final : public IConnectionLinks {
  public:
    using ErrorSink = std::function<void(const QString&)>;

    // lockFolders hold serial lock files (empty: the system's).
    ConsoleLinks(SerialPortKit& serial, UsbLink& usb, ConsoleNetwork& network, IPrompts& prompts,
                 ErrorSink reportError, QStringList lockFolders);

    bool OpenSerial(const QString& path) override;
    QString SerialLockText(const QString& path) override;
    void CloseSerial() override;
    bool OpenUsb() override;
    void CloseUsb() override;
    void SetEthernetEndpoint(const std::array<uint8_t, 4>& address, uint16_t port) override;

  private:
    SerialPortKit& serial_;
    UsbLink& usb_;
    ConsoleNetwork& network_;
    IPrompts& prompts_;
    ErrorSink reportError_;
    QStringList lockFolders_;
};
