/*
 * Brings the port up with the fixed line settings and takes it down again; only the opening step
 * decides the result.
 */
#include "serial_open.h"

bool OpenSerialLink(ISerialPort& port, const QString& portName,
                    const std::function<void(const QString&)>& reportError,
                    const std::function<void(const QString&)>& prompt) {
    if (portName.isEmpty() || !port.Open(portName)) {
        return false;
    }
    if (!port.SetState(kSerialBaudRate, kSerialDataBits, kSerialParityNone, kSerialStopBitsOne)) {
        // The code is read before either callback runs, since a callback that used the port could
        // replace it.
        const QString text = SetStateFailText(port.LastErrorCode());
        if (reportError) {
            reportError(QStringLiteral("comm setsate fail!"));
        }
        if (prompt) {
            prompt(text);
        }
    }
    return true;
}

void CloseSerialLink(ISerialPort& port) {
    port.Close(kSerialCloseWaitMs);
}

// Parity comes before the data bits here, unlike in the SetState call: code 22 gives
// "SetState(115200, 0, 8, 0), Fail. Code:22".
QString SetStateFailText(int errorCode) {
    return QString::asprintf("SetState(%d, %d, %d, %d), Fail. Code:%d", kSerialBaudRate,
                             kSerialParityNone, kSerialDataBits, kSerialStopBitsOne, errorCode);
}
