/*
 * Runs a command-line session over the chosen link and words the replies. RunCliSession hands
 * network and USB sessions to their own runners; for a serial port it opens the link, runs the
 * exchanges and closes the link again. FormatReplyLine turns one result into a line: failure text,
 * refusal or hex bytes.
 */
#include "cli_session.h"

#include "cli_exchanges.h"
#include "cli_udp_session.h"
#include "cli_usb_session.h"
#include "hidapi_backend.h"
#include "link_failure_text.h"
#include "model_table.h"
#include "reply_meaning.h"
#include "serial_connect.h"
#include "serial_lock.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "station_model.h"

QString FormatReplyLine(const QString& command, LinkResult result, const QByteArray& payload,
                        int modelNumber, bool requestMayStillArrive) {
    if (result < 0) {
        return command + ": " + ReadFailText(result, requestMayStillArrive);
    }
    if (IsRefusal(payload) && payload.size() >= 4) {
        // The traffic reading's words; a refusal is never shown as a plain reply.
        const std::optional<StationModel> model = ModelOfNumber(modelNumber);
        if (model) {
            return command + ": " +
                   ReplyMeaning(model, reinterpret_cast<const uint8_t*>(payload.constData()),
                                static_cast<int>(payload.size()));
        }
        // Printable bytes stay characters and others become two hex digits: 0x31 0x05 gives "105".
        // A payload of exactly four bytes leaves the code empty.
        QString code;
        for (const char c : payload.mid(4, 2)) {
            code += c >= 0x20 && c <= 0x7E ? QString(QChar(c))
                                           : QString::asprintf("%02X", static_cast<uint8_t>(c));
        }
        return command + ": refused " + QString::fromLatin1(payload.mid(2, 2)) + ": error code " +
               code;
    }
    // The console's hex form: "%02X " per byte.
    QString line = command + ": ";
    for (const char byte : payload) {
        // Without the cast a byte such as 0x85 would be sign-extended where char is signed and
        // print as FFFFFF85.
        line += QString::asprintf("%02X ", static_cast<unsigned char>(byte));
    }
    return line;
}

int RunCliSession(const CliOptions& options, QTextStream& out, QTextStream& err) {
    // The host is tested first, so it wins when the USB flag is set as well.
    if (!options.udpHost.isEmpty()) {
        return RunUdpCliSession(options, out, err);
    }
    if (options.usb) {
        HidapiBackend backend;
        return RunUsbCliSession(options, backend, out, err);
    }
    const auto report = [&err](const QString& message) { err << message << Qt::endl; };

    SerialPortKit kit;
    // Declared after the kit it refers to, so it is destroyed before it.
    SerialTransport transport(kit, report);
    ConnectSerialTransport(kit, transport);
    if (!OpenSerialLink(kit, options.port, report, report)) {
        err << SerialOpenFailureText(options.port, kit.LastErrorCode()) << Qt::endl;
        return kExitLinkFailed;
    }
    // The status is kept so that the link is closed whatever the exchanges returned.
    const int status = RunExchanges(transport, TransportKind::Rs232, kit, options, out, err);
    CloseSerialLink(kit);
    return status;
}
