#pragma once

#include <QObject>
#include <QTextStream>

#include <memory>

#include "transport.h"

struct CliOptions;
class IHidBackend;

// The link a settings run goes over, opened from zr_cli's options: --serial, --udp or --usb,
// and closed again when it goes. Kept apart from the exchanges so that it can move to a common
// link factory.
class CliSettingsLink {
  public:
    // Nothing, with the reason on `err`, when the link cannot be opened. `hid` serves --usb (the
    // system's HID devices when null).
    static std::unique_ptr<CliSettingsLink> Open(const CliOptions& options, IHidBackend* hid,
                                                 QTextStream& err);

    virtual ~CliSettingsLink() = default;
    virtual ITransport& Transport() = 0;
    virtual TransportKind Kind() const = 0;
    // Results of the link worker come back on this object's thread.
    virtual QObject& Context() = 0;
};
