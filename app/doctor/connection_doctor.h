#pragma once

#include <string>
#include <vector>

#include "doctor_facts.h"

// The connection doctor: each check reads the facts and says, in plain words, what it found and
// what the user should do about it. A check of the interface the user means judges strictly (a
// missing device is a problem); with no interface named, what is missing is information and only
// faults are problems; the checks of other interfaces are information only.
struct DoctorFinding {
    enum class Level { Ok, Note, Problem };
    Level level = Level::Ok;
    std::string text;
};

struct DoctorSection {
    std::string title;
    std::vector<DoctorFinding> findings;
};

DoctorSection CheckSerialPorts(const DoctorFacts& facts, const DoctorTarget& target = {});
DoctorSection CheckSerialLocks(const DoctorFacts& facts, const DoctorTarget& target = {});
DoctorSection CheckUsbStation(const DoctorFacts& facts, const DoctorTarget& target = {});
DoctorSection CheckUdevRule(const DoctorFacts& facts, const DoctorTarget& target = {});
DoctorSection CheckUdpPort(const DoctorFacts& facts, const DoctorTarget& target = {});
DoctorSection CheckNetwork(const DoctorFacts& facts, const DoctorTarget& target = {});

// Every check in order.
std::vector<DoctorSection> RunDoctor(const DoctorFacts& facts, const DoctorTarget& target = {});

// Whether any finding is a problem.
bool DoctorFoundProblem(const std::vector<DoctorSection>& sections);

// The report as zr_cli prints it and the console shows it: the interface checked, a title per
// section, one line per finding marked "ok", "note" or "PROBLEM".
std::string DoctorReportText(const std::vector<DoctorSection>& sections);
std::string DoctorTargetText(const DoctorTarget& target);
