#pragma once

#include <QObject>
#include <QTextStream>

#include <memory>

#include "bus_link.h"
#include "transport.h"

struct CliOptions;
class IHidBackend;

// The link a settings run goes over, opened from zr_cli's options (--serial, --udp or --usb)
// through the link layer's MakeBusLink, and closed again when it goes.
class CliSettingsLink {
  public:
    // Nothing, with the reason on `err`, when the link cannot be opened. `hid` serves --usb (the
    // system's HID devices when null); it must outlive the link.
    static std::unique_ptr<CliSettingsLink> Open(const CliOptions& options, IHidBackend* hid,
                                                 QTextStream& err);

    ITransport& Transport() { return link_->Transport(); }
    TransportKind Kind() const { return kind_; }
    // Results of the link worker come back on this object's thread.
    QObject& Context() { return context_; }

  private:
    CliSettingsLink(std::unique_ptr<IBusLink> link, TransportKind kind)
        : link_(std::move(link)), kind_(kind) {}

    std::unique_ptr<IBusLink> link_;
    TransportKind kind_;
    QObject context_;
};
