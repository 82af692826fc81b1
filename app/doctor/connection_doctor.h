#pragma once

#include <string>
#include <vector>

#include "doctor_facts.h"

// The connection doctor: each check reads the facts and says, in plain words, what it found and
// what the user should do about it.
struct DoctorFinding {
    enum class Level { Ok, Note, Problem };
    Level level = Level::Ok;
    std::string text;
};

struct DoctorSection {
    std::string title;
    std::vector<DoctorFinding> findings;
};

DoctorSection CheckSerialPorts(const DoctorFacts& facts);
DoctorSection CheckUsbStation(const DoctorFacts& facts);
DoctorSection CheckUdevRule(const DoctorFacts& facts);
DoctorSection CheckUdpPort(const DoctorFacts& facts);
DoctorSection CheckNetwork(const DoctorFacts& facts);

// Every check in order.
std::vector<DoctorSection> RunDoctor(const DoctorFacts& facts);

// The report as zr_cli prints it and the console shows it: a title per section, one line per
// finding marked "ok", "note" or "PROBLEM".
std::string DoctorReportText(const std::vector<DoctorSection>& sections);
