#include <gtest/gtest.h>

#include <functional>

#include "connection_doctor.h"

namespace {

using Level = DoctorFinding::Level;

// A machine where everything works: a serial port the user may open through dialout, the
// station on USB with the rule installed, 7500 free, one network address.
DoctorFacts HealthyMachine() {
    DoctorFacts facts;
    facts.serialPorts = {{"/dev/ttyUSB0", true, true, "dialout", ""}};
    facts.sessionGroups = {"ann", "dialout"};
    facts.accountGroups = {"ann", "dialout"};
    facts.hidraw = {{"/dev/hidraw0", 0x046D, 0xC31C, false},
                    {"/dev/hidraw1", 0x9966, 0xAA88, true}};
    facts.udevRulePath = "/usr/lib/udev/rules.d/70-zr-tool-station.rules";
    facts.nameAddresses = {{127, 0, 1, 1}};
    facts.interfaceAddresses = {{127, 0, 0, 1}, {192, 168, 2, 5}};
    return facts;
}

bool HasProblem(const DoctorSection& section) {
    for (const DoctorFinding& finding : section.findings) {
        if (finding.level == Level::Problem) {
            return true;
        }
    }
    return false;
}

TEST(ConnectionDoctor, HealthyMachineHasNoProblemAndNamesTheBroadcastAddress) {
    const std::vector<DoctorSection> sections = RunDoctor(HealthyMachine());
    ASSERT_EQ(sections.size(), 5u);
    for (const DoctorSection& section : sections) {
        EXPECT_FALSE(HasProblem(section)) << section.title;
    }
    const std::string report = DoctorReportText(sections);
    EXPECT_NE(report.find("  ok: /dev/ttyUSB0: you may open it\n"), std::string::npos) << report;
    EXPECT_NE(report.find("/dev/hidraw1: station (vendor 9966, product AA88)"), std::string::npos);
    EXPECT_EQ(report.find("/dev/hidraw0"), std::string::npos) << "not the station's ids";
    EXPECT_NE(report.find("broadcasts go to 192.168.2.255 (from 192.168.2.5)"), std::string::npos)
        << report;
}

struct Situation {
    const char* name;
    std::function<void(DoctorFacts&)> change;
    DoctorSection (*check)(const DoctorFacts&);
    Level level;
    const char* advice;  // part of the finding that must be there
};

TEST(ConnectionDoctor, SaysWhatToDoInEachSituation) {
    const Situation situations[] = {
        {"no ports", [](DoctorFacts& f) { f.serialPorts.clear(); }, &CheckSerialPorts,
         Level::Problem, "no serial port found: plug in"},
        {"port without permission, not in the group",
         [](DoctorFacts& f) {
             f.serialPorts[0].readable = f.serialPorts[0].writable = false;
             f.sessionGroups = f.accountGroups = {"ann"};
         },
         &CheckSerialPorts, Level::Problem,
         "/dev/ttyUSB0: you may not open it; add yourself to the dialout group: sudo usermod "
         "-aG dialout $USER, then log in again"},
        {"port without permission, added to the group after logging in",
         [](DoctorFacts& f) {
             f.serialPorts[0].writable = false;
             f.sessionGroups = {"ann"};
         },
         &CheckSerialPorts, Level::Problem, "added to the dialout group after you logged in"},
        {"port without permission owned by root",
         [](DoctorFacts& f) {
             f.serialPorts[0].readable = false;
             f.serialPorts[0].group = "root";
         },
         &CheckSerialPorts, Level::Problem, "ask the administrator for read and write access"},
        {"port in use", [](DoctorFacts& f) { f.serialPorts[0].heldBy = "minicom (process 4242)"; },
         &CheckSerialPorts, Level::Problem,
         "/dev/ttyUSB0: in use by minicom (process 4242); close that program first"},
        {"station on USB without the rule",
         [](DoctorFacts& f) {
             f.hidraw[1].openable = false;
             f.udevRulePath.clear();
         },
         &CheckUsbStation, Level::Problem,
         "but you may not open it; install the udev rule: sudo cp "
         "packaging/udev/70-zr-tool-station.rules /etc/udev/rules.d/"},
        {"station on USB with the rule, not yet applied",
         [](DoctorFacts& f) { f.hidraw[1].openable = false; }, &CheckUsbStation, Level::Problem,
         "unplug the station and plug it in again"},
        {"no station on USB", [](DoctorFacts& f) { f.hidraw.pop_back(); }, &CheckUsbStation,
         Level::Note, "no station on USB (vendor 9966, product AA88)"},
        {"rule missing", [](DoctorFacts& f) { f.udevRulePath.clear(); }, &CheckUdevRule,
         Level::Note, "70-zr-tool-station.rules is not installed"},
        {"port 7500 taken",
         [](DoctorFacts& f) {
             f.udpPortFree = false;
             f.udpPortError = "Address in use";
         },
         &CheckUdpPort, Level::Problem, "port 7500 is taken (Address in use): the ethernet link"},
        {"only loopback",
         [](DoctorFacts& f) {
             f.interfaceAddresses = {{127, 0, 0, 1}};
         },
         &CheckNetwork, Level::Problem, "no IPv4 address apart from loopback"},
        {"host name resolves to the network address",
         [](DoctorFacts& f) {
             f.nameAddresses = {{10, 0, 0, 7}};
         },
         &CheckNetwork, Level::Ok, "broadcasts go to 10.0.0.255 (from 10.0.0.7)"},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        DoctorFacts facts = HealthyMachine();
        situation.change(facts);
        const DoctorSection section = situation.check(facts);
        bool found = false;
        for (const DoctorFinding& finding : section.findings) {
            if (finding.text.find(situation.advice) != std::string::npos) {
                found = true;
                EXPECT_EQ(finding.level, situation.level) << finding.text;
            }
        }
        EXPECT_TRUE(found) << DoctorReportText({section});
        if (situation.level != Level::Problem) {
            EXPECT_FALSE(HasProblem(section)) << DoctorReportText({section});
        }
    }
}

TEST(ConnectionDoctor, ReportMarksProblems) {
    DoctorFacts facts = HealthyMachine();
    facts.udpPortFree = false;
    const std::string report = DoctorReportText({CheckUdpPort(facts)});
    EXPECT_EQ(report.rfind("UDP port\n  PROBLEM: port 7500 is taken", 0), 0u) << report;
}

}  // namespace
