#include "connection_doctor.h"

#include <algorithm>
#include <cstdio>

#include "hid_backend.h"
#include "udp_broadcast.h"
#include "udp_transport.h"

namespace {

using Level = DoctorFinding::Level;

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

const char* kRuleFile = "70-zr-tool-station.rules";

std::string InstallRuleAdvice() {
    return std::string("install the udev rule: sudo cp packaging/udev/") + kRuleFile +
           " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger "
           "--subsystem-match=hidraw "
           "(the Debian package installs it), then unplug the station and plug it in again";
}

// What to do about a device file this user may not open.
std::string PermissionAdvice(const SerialPortFacts& port, const DoctorFacts& facts) {
    if (port.group.empty() || port.group == "root") {
        return "ask the administrator for read and write access to " + port.path;
    }
    if (Contains(facts.sessionGroups, port.group)) {
        return "you are in the " + port.group + " group but the device file does not let the " +
               "group read and write: ask the administrator to fix its permissions";
    }
    if (Contains(facts.accountGroups, port.group)) {
        return "you were added to the " + port.group + " group after you logged in: log out " +
               "and in again";
    }
    return "add yourself to the " + port.group + " group: sudo usermod -aG " + port.group +
           " $USER, then log in again";
}

}  // namespace

DoctorSection CheckSerialPorts(const DoctorFacts& facts) {
    DoctorSection section{"Serial ports", {}};
    if (facts.serialPorts.empty()) {
        section.findings.push_back(
            {Level::Problem,
             "no serial port found: plug in the station's cable or USB serial adapter, then "
             "check that it shows up (ls /dev/ttyUSB* /dev/ttyACM*)"});
        return section;
    }
    for (const SerialPortFacts& port : facts.serialPorts) {
        if (!port.readable || !port.writable) {
            section.findings.push_back({Level::Problem, port.path + ": you may not open it; " +
                                                            PermissionAdvice(port, facts)});
        } else if (!port.heldBy.empty()) {
            section.findings.push_back({Level::Problem, port.path + ": in use by " + port.heldBy +
                                                            "; close that program first"});
        } else {
            section.findings.push_back({Level::Ok, port.path + ": you may open it"});
        }
    }
    return section;
}

DoctorSection CheckUsbStation(const DoctorFacts& facts) {
    DoctorSection section{"USB station", {}};
    const std::string ids =
        "(vendor " + Hex4(kStationVendorId) + ", product " + Hex4(kStationProductId) + ")";
    bool found = false;
    for (const HidrawFacts& device : facts.hidraw) {
        if (device.vendorId != kStationVendorId || device.productId != kStationProductId) {
            continue;
        }
        found = true;
        if (device.openable) {
            section.findings.push_back(
                {Level::Ok, device.path + ": station " + ids + ", you may open it"});
        } else if (facts.udevRulePath.empty()) {
            section.findings.push_back({Level::Problem, device.path + ": station " + ids +
                                                            " but you may not open it; " +
                                                            InstallRuleAdvice()});
        } else {
            section.findings.push_back(
                {Level::Problem,
                 device.path + ": station " + ids +
                     " but you may not open it although the udev rule is installed: unplug the "
                     "station and plug it in again; the rule grants access to the user logged "
                     "in at this computer's screen, not to a remote login"});
        }
    }
    if (!found) {
        section.findings.push_back(
            {Level::Note, "no station on USB " + ids + "; plug it in if you use the USB link"});
    }
    return section;
}

DoctorSection CheckUdevRule(const DoctorFacts& facts) {
    DoctorSection section{"udev rule", {}};
    if (facts.udevRulePath.empty()) {
        section.findings.push_back(
            {Level::Note, std::string(kRuleFile) +
                              " is not installed, so a station on USB opens only as root; " +
                              InstallRuleAdvice()});
    } else {
        section.findings.push_back({Level::Ok, "installed: " + facts.udevRulePath});
    }
    return section;
}

DoctorSection CheckUdpPort(const DoctorFacts& facts) {
    DoctorSection section{"UDP port", {}};
    const std::string port = std::to_string(kStationUdpPort);
    if (facts.udpPortFree) {
        section.findings.push_back({Level::Ok, "port " + port + " is free"});
    } else {
        std::string text = "port " + port + " is taken";
        if (!facts.udpPortError.empty()) {
            text += " (" + facts.udpPortError + ")";
        }
        text +=
            ": the ethernet link awaits the station's replies on it; close the program "
            "that holds it (another ZR_Tool? see: ss -ulpn 'sport = :" +
            port + "')";
        section.findings.push_back({Level::Problem, text});
    }
    return section;
}

DoctorSection CheckNetwork(const DoctorFacts& facts) {
    DoctorSection section{"Network", {}};
    for (const Ipv4& address : facts.interfaceAddresses) {
        section.findings.push_back({Level::Ok, "IPv4 address " + Ipv4Text(address)});
    }
    const std::optional<Ipv4> host = PickHostAddress(facts.nameAddresses, facts.interfaceAddresses);
    if (!host) {
        section.findings.push_back(
            {Level::Problem,
             "this computer has no IPv4 address apart from loopback: connect it to the "
             "station's network to use the ethernet link and broadcasts"});
        return section;
    }
    section.findings.push_back({Level::Ok, "broadcasts go to " +
                                               Ipv4Text(BroadcastAddressOf(*host)) + " (from " +
                                               Ipv4Text(*host) + ")"});
    return section;
}

std::vector<DoctorSection> RunDoctor(const DoctorFacts& facts) {
    return {CheckSerialPorts(facts), CheckUsbStation(facts), CheckUdevRule(facts),
            CheckUdpPort(facts), CheckNetwork(facts)};
}

std::string DoctorReportText(const std::vector<DoctorSection>& sections) {
    std::string text;
    for (const DoctorSection& section : sections) {
        text += section.title + "\n";
        for (const DoctorFinding& finding : section.findings) {
            const char* mark = finding.level == Level::Ok     ? "ok"
                               : finding.level == Level::Note ? "note"
                                                              : "PROBLEM";
            text += "  " + std::string(mark) + ": " + finding.text + "\n";
        }
    }
    return text;
}
