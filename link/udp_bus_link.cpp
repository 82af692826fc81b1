#include "udp_bus_link.h"

#include <map>

namespace {

// One lock per local port for the whole process: the port is the machine's, so two gateways in
// one process (as in the tests) must take turns on it as much as two buses of one gateway.
std::shared_ptr<std::mutex> LocalPortTurn(uint16_t port) {
    static std::mutex registryLock;
    static std::map<uint16_t, std::weak_ptr<std::mutex>> turns;
    std::lock_guard lock(registryLock);
    std::shared_ptr<std::mutex> turn = turns[port].lock();
    if (!turn) {
        turn = std::make_shared<std::mutex>();
        turns[port] = turn;
    }
    return turn;
}

}  // namespace

std::optional<UdpEndpoint> ParseUdpBusAddress(const QString& text, QString* error) {
    const std::optional<HostPort> parsed = ParseHostPort(text.toStdString());
    if (!parsed) {
        if (error != nullptr) {
            *error = QStringLiteral(
                         "'%1' is not HOST:PORT with an IPv4 address and a port "
                         "1..65535, e.g. 192.168.2.11:7500")
                         .arg(text);
        }
        return std::nullopt;
    }
    return UdpEndpoint{parsed->address, parsed->port};
}

UdpBusLink::UdpBusLink(const UdpEndpoint& station, uint16_t localPort)
    : portTurn_(LocalPortTurn(localPort)) {
    udp_.SetEndpoint(station.address, station.port);
    udp_.SetLocalPort(localPort);
}

bool UdpBusLink::Open(QString* error) {
    {
        // In the port's turn, so that a sibling bus's exchange does not make it look taken.
        std::lock_guard turn(*portTurn_);
        UdpSocket probe;
        if (!probe.Valid() || !probe.BindAnyAddress(udp_.LocalPort())) {
            if (error != nullptr) {
                *error = QStringLiteral("local UDP port %1 is held by another program")
                             .arg(udp_.LocalPort());
            }
            return false;
        }
    }
    open_ = true;
    return true;
}

LinkResult UdpBusLink::Turns::Send(const uint8_t* payload, int n, int timeoutSeconds) {
    return link_.udp_.Send(payload, n, timeoutSeconds);  // only stages the frame
}

LinkResult UdpBusLink::Turns::Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    return InTurn([&] { return link_.udp_.Receive(payloadOut, lengthOut, timeoutSeconds); });
}

LinkResult UdpBusLink::Turns::ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                            uint8_t* payloadOut, int* lengthOut,
                                            int timeoutSeconds) {
    return InTurn([&] {
        return link_.udp_.ReceiveAnswer(key, onStale, payloadOut, lengthOut, timeoutSeconds);
    });
}

LinkResult UdpBusLink::Turns::InTurn(const std::function<LinkResult()>& exchange) {
    LinkResult r = 0;
    {
        std::lock_guard turn(*link_.portTurn_);
        r = exchange();
    }
    if (r == link_result::kUdpPortUnavailable) {
        link_.open_ = false;  // another program took the port: gone until it is free again
    }
    return r;
}
