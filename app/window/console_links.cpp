/*
 * Carries the connection controller's open and close requests to the serial kit, the USB link and
 * the network's transport. The links are held by reference, so their owners must outlive this
 * object. Serial requests go through shared helpers that take the kit, and a message from opening
 * is shown as a prompt.
 */
#include "console_links.h"

#include "console_network.h"
#include "prompts.h"
#include "serial_lock.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "usb_link.h"

ConsoleLinks::ConsoleLinks(SerialPortKit& serial, UsbLink& usb, ConsoleNetwork& network,
                           IPrompts& prompts, ErrorSink reportError, QStringList lockFolders)
    : serial_(serial),
      usb_(usb),
      network_(network),
      prompts_(prompts),
      reportError_(std::move(reportError)),
      lockFolders_(std::move(lockFolders)) {}

bool ConsoleLinks::OpenSerial(const QString& path) {
    return OpenSerialLink(serial_, path, reportError_, [this](const QString& text) {
        prompts_.Message(text, QStringLiteral("ZR_Tool"));
    });
}

QString ConsoleLinks::SerialLockText(const QString& path) {
    // An empty list means the default folders. The text uses the kit's last error code, so ask
    // right after the failed open.
    const QStringList folders = lockFolders_.isEmpty() ? DefaultSerialLockFolders() : lockFolders_;
    if (!FindSerialLock(path, folders)) {
        return {};
    }
    return SerialOpenFailureText(path, serial_.LastErrorCode(), folders);
}

void ConsoleLinks::CloseSerial() {
    CloseSerialLink(serial_);
}

bool ConsoleLinks::OpenUsb() {
    return usb_.Open();
}

void ConsoleLinks::CloseUsb() {
    usb_.Close();
}

void ConsoleLinks::SetEthernetEndpoint(const std::array<uint8_t, 4>& address, uint16_t port) {
    network_.transport()->SetEndpoint(address, port);
}
