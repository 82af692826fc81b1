#include "cli_settings_link.h"

#include "cli_options.h"
#include "hid_backend.h"
#include "usb_bus_link.h"

std::unique_ptr<CliSettingsLink> CliSettingsLink::Open(const CliOptions& options, IHidBackend* hid,
                                                       QTextStream& err) {
    TransportKind kind = TransportKind::Rs232;
    QString port = options.port;
    if (!options.udpHost.isEmpty()) {
        kind = TransportKind::Ethernet;
        port = QStringLiteral("%1:%2").arg(options.udpHost).arg(options.udpPort);
    } else if (options.usb) {
        kind = TransportKind::Usb;
        port = kUsbFirstStation;
    }
    // A backend the caller keeps: shared without being owned.
    std::shared_ptr<IHidBackend> backend(std::shared_ptr<IHidBackend>{}, hid);
    QString error;
    std::unique_ptr<IBusLink> link =
        MakeBusLink(kind, port, options.localPort, std::move(backend), &error);
    if (!link) {
        err << error << Qt::endl;
        return nullptr;
    }
    error.clear();
    const bool open = link->Open(&error);
    if (!open && kind == TransportKind::Ethernet) {
        // Every exchange would fail with "read fail"; say why once, and try all the same: the
        // port may be free by then.
        err << error << "; end it or choose another with --local-port" << Qt::endl;
    } else if (!open) {
        err << error << Qt::endl;
        return nullptr;
    } else if (!error.isEmpty()) {
        err << error << Qt::endl;  // open, but the line refused its settings
    }
    return std::unique_ptr<CliSettingsLink>(new CliSettingsLink(std::move(link), kind));
}
