#pragma once

#include "bus_link.h"
#include "serial_port_kit.h"
#include "serial_transport.h"

// A bus on a serial port (or pseudo-terminal), with the console's port kit and transport.
class SerialBusLink final : public IBusLink {
  public:
    explicit SerialBusLink(QString port);
    ~SerialBusLink() override;

    bool Open(QString* error) override;
    void Close() override;
    bool IsOpen() const override { return kit_.IsOpen(); }
    ITransport& Transport() override { return transport_; }

  private:
    QString port_;
    SerialPortKit kit_;
    SerialTransport transport_;
};
