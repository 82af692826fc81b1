/*
 * Both connections take the kit as sender and context, so they end with it; the transport is
 * captured by reference and must outlive their use.
 */
#include "serial_connect.h"

#include "serial_port_kit.h"
#include "serial_transport.h"

void ConnectSerialTransport(SerialPortKit& kit, SerialTransport& transport) {
    QObject::connect(&kit, &SerialPortKit::SerialRx, &kit,
                     [&transport] { transport.OnSerialRx(); });
    QObject::connect(&kit, &SerialPortKit::PortClosed, &kit,
                     [&transport] { transport.OnPortClosed(); });
}
