/*
 * Turns one Open/Close press into link steps and a ConnectionOutcome that tells the window what to
 * show. The recorded state, not the request, decides between closing and opening; broadcasting is
 * handled before that, as it has no link. Open records the link as open only after its step
 * succeeded, so a failure leaves the state closed.
 */
#include "connection_controller.h"

#include <string_view>

#include "ipv4.h"

namespace {

// Leaves changed false and tellStation true; OpenSerial overrides what differs for it.
ConnectionOutcome Failed(QString notice = {}) {
    ConnectionOutcome outcome;
    outcome.check = ConnectionOutcome::Check::Offer;
    outcome.notice = std::move(notice);
    return outcome;
}

}  // namespace

ConnectionOutcome ConnectionController::OpenClose(const ConnectionRequest& request) {
    if (request.kind == TransportKind::EthernetUdp) {
        // No link: Open only switches the console into broadcasting, and Close out of it.
        state_.ToggleBroadcasting();
        ConnectionOutcome outcome;
        outcome.changed = true;
        return outcome;
    }
    return state_.linkOpen() ? Close(request.kind) : Open(request);
}

// kind must be the interface that was opened: it picks the link to close, while the state only
// knows that one is open. "ethernet" needs no call, because its Open just set an endpoint;
// clearing the flag is its whole close.
ConnectionOutcome ConnectionController::Close(TransportKind kind) {
    if (kind == TransportKind::Rs232) {
        links_.CloseSerial();
    } else if (kind == TransportKind::Usb) {
        links_.CloseUsb();
    }
    state_.SetLinkOpen(false);
    ConnectionOutcome outcome;
    outcome.changed = true;
    return outcome;
}

ConnectionOutcome ConnectionController::Open(const ConnectionRequest& request) {
    std::optional<ConnectionOutcome> failure;
    switch (request.kind) {
        case TransportKind::Rs232:
            if (request.serialPath.isEmpty()) {
                return {};  // refused without touching the port
            }
            failure = OpenSerial(request.serialPath);
            break;
        case TransportKind::Usb:
            if (!links_.OpenUsb()) {
                failure = Failed();
            }
            break;
        case TransportKind::Ethernet:
            failure = OpenEthernet(request.ip, request.udpPort);
            break;
        case TransportKind::EthernetUdp:
            return {};  // broadcasting has no link to open
    }
    if (failure) {
        return *failure;
    }
    state_.SetLinkOpen(true);
    ConnectionOutcome outcome;
    outcome.changed = true;
    outcome.check = ConnectionOutcome::Check::Withdraw;
    // A set but empty string clears the line, for example of an earlier lock file message; nullopt
    // would leave it standing.
    outcome.messageLine = QString();
    return outcome;
}

std::optional<ConnectionOutcome> ConnectionController::OpenSerial(const QString& path) {
    if (links_.OpenSerial(path)) {
        return std::nullopt;
    }
    // A failed open shows nothing, unless a lock file stands in the way.
    ConnectionOutcome outcome = Failed();
    outcome.tellStation = false;
    const QString lock = links_.SerialLockText(path);
    if (!lock.isEmpty()) {
        outcome.messageLine = lock;
    }
    return outcome;
}

std::optional<ConnectionOutcome> ConnectionController::OpenEthernet(const QString& ip,
                                                                    const QString& udpPort) {
    // Through the link's one IPv4 parser, so that "192.168.+2.11" or "0192.168.2.11" is refused
    // here as everywhere else.
    const std::optional<Ipv4> address = ParseIpv4(std::string_view(ip.trimmed().toStdString()));
    // The address is judged first, so with both fields wrong only this notice appears.
    if (!address) {
        return Failed(QStringLiteral("invalid IP address"));
    }
    bool ok = false;
    const int port = udpPort.trimmed().toInt(&ok);
    // toInt fails on an empty or non-numeric field; "70000" parses but is out of range, and 0 is
    // accepted. The check must come before the cast below, which would turn 70000 into 4464.
    if (!ok || port < 0 || port > 65535) {
        return Failed(QStringLiteral("invalid UDP port [0-65535]"));
    }
    links_.SetEthernetEndpoint(*address, static_cast<uint16_t>(port));
    return std::nullopt;
}
