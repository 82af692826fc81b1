#pragma once

class SerialPortKit;
class SerialTransport;

// Routes the kit's notifications to the transport on the kit's thread: waiting bytes are
// moved into the receive buffer, and a closed port ends a waiting receive.
void ConnectSerialTransport(SerialPortKit& kit, SerialTransport& transport);
