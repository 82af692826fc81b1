#pragma once

#include <QList>

#include <cstdint>
#include <optional>

#include "udp_broadcast.h"
#include "udp_transport.h"

class ConsoleCore;
class QLineEdit;

// Where "ethernet_udp" broadcasts go instead of the local network (tests and the demo).
struct UdpDestination {
    Ipv4 address{};
    uint16_t port = kStationUdpPort;
};

// The console's network side: the "ethernet" transport the link worker uses and the
// "ethernet_udp" broadcast sent on the window thread.
class ConsoleNetwork {
  public:
    // demoPorts: the UDP port of each model's simulated bus on 127.0.0.1, in the model
    // selector's order; empty outside the demo.
    ConsoleNetwork(uint16_t localPort, std::optional<UdpDestination> broadcastTo,
                   QList<uint16_t> demoPorts);

    UdpTransport* transport() { return &transport_; }
    UdpBroadcaster& broadcaster() { return broadcaster_; }

    // The console's SendBroadcast: the broadcast's result; when the host has no IPv4 address
    // nothing is sent (-4) and the message line says so.
    int Broadcast(const uint8_t* payload, int n, ConsoleCore& core);
    // Demo only: fills the IP and port fields with the model's simulated bus, and sends
    // broadcasts there. Does nothing outside the demo.
    void ShowDemoEndpoint(int modelIndex, QLineEdit* ip, QLineEdit* port);
    // The console is closing: a waiting exchange ends now.
    void Shutdown() { transport_.Shutdown(); }

  private:
    UdpTransport transport_;
    UdpBroadcaster broadcaster_;
    QList<uint16_t> demoPorts_;
};
