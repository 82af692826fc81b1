#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "transport.h"

class IHidBackend;

// One line to stations behind the link layer's transport, of any TransportKind. Open and Close
// run on the thread that owns the line (it runs the event loop a serial port needs);
// Transport() is used by one exchanging thread at a time; IsOpen from any thread. A link that
// went away reports !IsOpen() until reopened.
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

// The one way to open a link of a kind: `port` is the serial device, the USB station's hidraw
// path (or "auto" for the first station found) or the UDP station's HOST:PORT; localPort is
// where UDP replies are awaited. nullptr with the reason when the kind or port cannot have one
// (a UDP port that is not HOST:PORT, the broadcast-only "ethernet_udp").
std::unique_ptr<IBusLink> MakeBusLink(TransportKind kind, const QString& port, uint16_t localPort,
                                      QString* error);
// The same, with USB stations found through `hid` (the system's HID devices when null).
std::unique_ptr<IBusLink> MakeBusLink(TransportKind kind, const QString& port, uint16_t localPort,
                                      std::shared_ptr<IHidBackend> hid, QString* error);
