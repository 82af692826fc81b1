/*
 * Turns the link named on the command line into a doctor target, gathers the machine's facts for
 * it, and prints the judged report, whose verdict becomes the exit status.
 */
#include "cli_doctor.h"

#include <QString>

#include <optional>

#include "connection_doctor.h"
#include "doctor_system.h"
#include "ipv4.h"

int RunCliDoctor(const CliOptions& options, QTextStream& out) {
    DoctorTarget target;
    // ParseCliOptions accepts at most one of the three links, so the order of these tests decides
    // nothing. With none given, the target keeps its default kind.
    if (!options.port.isEmpty()) {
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
