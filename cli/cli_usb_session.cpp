/*
 * Runs the command line's exchanges over USB HID. The device is opened and its events started
 * before a transport is built on it; RunExchanges does the work, and a failure to get that far
 * becomes one line of text and kExitLinkFailed.
 */
#include "cli_usb_session.h"

#include <QObject>

#include "cli_exchanges.h"
#include "cli_session.h"
#include "hid_device.h"
#include "hid_transport.h"

namespace {

QString OpenFailureText(const HidDevice& device) {
    const QString path = QString::fromStdString(device.lastOpenPath());
    switch (device.lastOpenFailure()) {
        case HidDevice::OpenFailure::ReportLength:
            return QStringLiteral(
                       "the USB device at %1 has the station's ids but not its "
                       "65-byte reports")
                .arg(path);
        case HidDevice::OpenFailure::NoPermission:
            // Both values go into one arg() call, so a percent sign in the path is not taken for a
            // placeholder.
            return QStringLiteral(
                       "no permission to open the USB station at %1: install the udev "
                       "rule %2 (see docs/usb.md)")
                .arg(path, QLatin1String(kStationUdevRule));
        case HidDevice::OpenFailure::OpenFailed:
            return QStringLiteral("cannot open the USB station at %1").arg(path);
        default:
            return QStringLiteral("no USB station found (vendor 9966, product AA88)");
    }
}

}  // namespace

int RunUsbCliSession(const CliOptions& options, IHidBackend& backend, QTextStream& out,
                     QTextStream& err) {
    HidDevice device(backend);
    // StartEvents runs only if the device was found and opened.
    if (!device.FindAndOpen() || !device.StartEvents()) {
        err << OpenFailureText(device) << Qt::endl;
        return kExitLinkFailed;
    }
    HidTransport transport(device);
    QObject context;
    const int status = RunExchanges(transport, TransportKind::Usb, context, options, out, err);
    // The status is kept in a variable so that the device is closed after the last exchange and
    // before the return.
    device.CloseDevice();
    return status;
}
