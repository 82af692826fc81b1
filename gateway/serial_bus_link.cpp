/*
 * Opens and closes one serial port for the gateway, tying the port object to the transport once at
 * construction and turning open failures into a readable message.
 */
#include "serial_bus_link.h"

#include <cstring>

#include "serial_connect.h"
#include "serial_open.h"

SerialBusLink::SerialBusLink(QString port)
    : port_(std::move(port)), transport_(kit_, SerialTransport::ErrorSink{}) {
    ConnectSerialTransport(kit_, transport_);
}

SerialBusLink::~SerialBusLink() {
    Close();
}

bool SerialBusLink::Open(QString* error) {
    QString settingsError;
    // One callback serves both reports, so a later text replaces an earlier one.
    const auto report = [&settingsError](const QString& text) { settingsError = text; };
    if (!OpenSerialLink(kit_, port_, report, report)) {
        if (error != nullptr) {
            const int code = kit_.LastErrorCode();
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(port_, code > 0 ? QString::fromLocal8Bit(std::strerror(code))
                                              : QStringLiteral("port refused"));
        }
        return false;
    }
    // A filled error does not mean failure here: callers must go by the return value.
    if (!settingsError.isEmpty() && error != nullptr) {
        *error = settingsError;  // open all the same, as the console keeps it
    }
    return true;
}

void SerialBusLink::Close() {
    CloseSerialLink(kit_);
}
