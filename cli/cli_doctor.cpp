/*
 * Turns the parsed options into a doctor target, judges the facts gathered from this machine
 * against it and writes the report to out. The link named sets the kind of target; with none named
 * the target keeps its defaults.
 */
#include "cli_doctor.h"

#include <QString>

#include <optional>

#include "connection_doctor.h"
#include "doctor_system.h"
#include "ipv4.h"

int RunCliDoctor(const CliOptions& options, QTextStream& out) {
    DoctorTarget target;
    // The broadcast interface has no address to name: it is asked for by its name.
    const bool broadcast = options.commands == QStringList{QStringLiteral("ethernet_udp")};
    // The only command word accepted is a single ethernet_udp with no other link: "--usb
    // ethernet_udp" and "ethernet_udp C10" both end with 2. The complaint goes to stderr, so out
    // stays empty.
    if (!options.commands.isEmpty() &&
        (!broadcast || !options.port.isEmpty() || options.usb || !options.udpHost.isEmpty())) {
        QTextStream err(stderr);
        err << "zr_cli: --doctor takes --serial PATH, --usb, --udp HOST:PORT or ethernet_udp, "
               "not \""
            << options.commands.join(' ') << "\"\n";
        return 2;
    }
    if (broadcast) {
        target.kind = DoctorTarget::Kind::EthernetUdp;
    } else if (!options.port.isEmpty()) {
        target.kind = DoctorTarget::Kind::Serial;
        target.serialPath = options.port.toStdString();
    } else if (options.usb) {
        target.kind = DoctorTarget::Kind::Usb;
    } else if (const std::optional<Ipv4> station = ParseIpv4(options.udpHost.toStdString())) {
        target.kind = DoctorTarget::Kind::Ethernet;
        target.station = *station;
    }
    const std::vector<DoctorSection> sections =
        RunDoctor(GatherDoctorFacts(target, options.localPort), target);
    out << QString::fromStdString(DoctorTargetText(target) + DoctorReportText(sections));
    return DoctorFoundProblem(sections) ? 1 : 0;
}
