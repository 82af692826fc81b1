/*
 * Opens the station's HID device, runs the commands over it through RunExchanges and closes it
 * again, adding a check that tells whether the device is still plugged in.
 */
#include "cli_usb_session.h"

#include <QObject>

#include "cli_exchanges.h"
#include "cli_session.h"
#include "hid_device.h"
#include "hid_transport.h"
#include "usb_bus_link.h"

int RunUsbCliSession(const CliOptions& options, IHidBackend& backend, QTextStream& out,
                     QTextStream& err, const std::function<void(HidDevice&)>& prepare) {
    HidDevice device(backend);
    if (prepare) {
        prepare(device);
    }
    // StartEvents is tried only once the open has succeeded; either one failing ends the run.
    if (!device.FindAndOpen() || !device.StartEvents()) {
        err << HidOpenFailureText(device, kUsbFirstStation) << Qt::endl;
        return kExitLinkFailed;
    }
    HidTransport transport(device);
    QObject context;
    // Kept from the open, so that each later enumeration can be searched for this same device.
    const std::string path = device.lastOpenPath();
    // A pulled-out station is no longer listed; its exchanges fail until the end of the run.
    const auto unplugged = [&backend, &path] {
        for (const HidDeviceInfo& info : backend.Enumerate()) {
            if (info.path == path) {
                return false;
            }
        }
        return true;
    };
    const int status =
        RunExchanges(transport, TransportKind::Usb, context, options, out, err, unplugged);
    device.CloseDevice();
    return status;
}
