/*
 * Runs the command line's exchanges over UDP. The host text must parse as an IPv4 address or
 * nothing is sent; then the local port is tried and the transport is configured and handed to
 * RunExchanges, whose result is returned.
 */
#include "cli_udp_session.h"

#include <QObject>

#include "cli_exchanges.h"
#include "cli_session.h"
#include "udp_transport.h"

int RunUdpCliSession(const CliOptions& options, QTextStream& out, QTextStream& err) {
    const std::optional<Ipv4> address = ParseIpv4(options.udpHost.toStdString());
    if (!address) {
        err << "not an IPv4 address: " << options.udpHost << Qt::endl;
        return kExitLinkFailed;
    }
    {
        // Every exchange would fail with "read fail"; say why once.
        UdpSocket probe;
        // A failed probe only prints the reason and the run goes on. The inner scope destroys the
        // probe before the transport is created.
        if (!probe.Valid() || !probe.BindAnyAddress(options.localPort)) {
            err << "local UDP port " << options.localPort
                << " is held by another program; end it or choose another with --local-port"
                << Qt::endl;
        }
    }
    UdpTransport transport;
    transport.SetEndpoint(*address, options.udpPort);
    transport.SetLocalPort(options.localPort);
    QObject context;
    return RunExchanges(transport, TransportKind::Ethernet, context, options, out, err);
}
