/*
 * Opens the one link a session uses, trying the options in the order UDP, USB, serial, and hands
 * it to the matching exchange code; it also turns each result into a printable line.
 */
#include "cli_session.h"

#include "cli_exchanges.h"
#include "cli_udp_session.h"
#include "cli_usb_session.h"
#include "hidapi_backend.h"
#include "link_failure_text.h"
#include "serial_connect.h"
#include "serial_lock.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"

QString FormatReplyLine(const QString& command, LinkResult result, const QByteArray& payload) {
    if (result < 0) {
        return command + ": " + ReadFailText(result);
    }
    // The console's hex form: "%02X " per byte.
    QString line = command + ": ";
    // The cast stops bytes from 0x80 up being sign-extended where char is signed: F0 would print
    // as FFFFFFF0. Each byte brings its own space, so the line ends with one.
    for (const char byte : payload) {
        line += QString::asprintf("%02X ", static_cast<unsigned char>(byte));
    }
    return line;
}

int RunCliSession(const CliOptions& options, QTextStream& out, QTextStream& err) {
    if (!options.udpHost.isEmpty()) {
        return RunUdpCliSession(options, out, err);
    }
    if (options.usb) {
        HidapiBackend backend;
        return RunUsbCliSession(options, backend, out, err);
    }
    const auto report = [&err](const QString& message) { err << message << Qt::endl; };

    SerialPortKit kit;
    SerialTransport transport(kit, report);
    ConnectSerialTransport(kit, transport);
    if (!OpenSerialLink(kit, options.port, report, report)) {
        err << SerialOpenFailureText(options.port, kit.LastErrorCode()) << Qt::endl;
        return kExitLinkFailed;
    }
    // The status is kept while the port closes.
    const int status = RunExchanges(transport, TransportKind::Rs232, kit, options, out, err);
    CloseSerialLink(kit);
    return status;
}
