#include "serial_bus_link.h"

#include "serial_connect.h"
#include "serial_lock.h"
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
    const auto report = [&settingsError](const QString& text) { settingsError = text; };
    if (!OpenSerialLink(kit_, port_, report, report)) {
        if (error != nullptr) {
            *error = SerialOpenFailureText(port_, kit_.LastErrorCode());
        }
        return false;
    }
    if (!settingsError.isEmpty() && error != nullptr) {
        *error = settingsError;  // open all the same, as the console keeps it
    }
    return true;
}

void SerialBusLink::Close() {
    CloseSerialLink(kit_);
}
