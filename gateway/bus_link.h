#pragma once

#include <QString>

#include <memory>

#include "gateway_config.h"
#include "transport.h"

// One bus's line behind the link layer's transport. Open and Close run on the thread that owns
// the gateway (it runs the event loop the serial port needs); Transport() is used by the bus's
// poll thread; IsOpen from any thread. A link that went away reports !IsOpen() until reopened.
class IBusLink {
  public:
    virtual ~IBusLink() = default;
    // False with the reason; true with a message when the line is open but refused its
    // settings.
    virtual bool Open(QString* error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual ITransport& Transport() = 0;
};

// The link of the bus's kind (serial, USB or UDP); nullptr with the reason when the bus cannot
// have one (a UDP bus whose port is not HOST:PORT).
std::unique_ptr<IBusLink> MakeBusLink(const BusConfig& bus, QString* error);
