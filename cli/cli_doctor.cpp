#include "cli_doctor.h"

#include <QString>

#include <algorithm>

#include "connection_doctor.h"
#include "doctor_system.h"

int RunCliDoctor(QTextStream& out) {
    const std::vector<DoctorSection> sections = RunDoctor(GatherDoctorFacts());
    out << QString::fromStdString(DoctorReportText(sections));
    const bool problem = std::any_of(sections.begin(), sections.end(), [](const DoctorSection& s) {
        return std::any_of(s.findings.begin(), s.findings.end(), [](const DoctorFinding& f) {
            return f.level == DoctorFinding::Level::Problem;
        });
    });
    return problem ? 1 : 0;
}
