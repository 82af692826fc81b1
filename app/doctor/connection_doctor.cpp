/*
 * Turns gathered facts about serial ports, USB, udev, UDP and the network into findings with
 * advice, and those into a text report. The checks read only the facts and the target passed in,
 * share no state and can run in any order. Each one first works out how relevant it is to the
 * interface meant, and Fault or Missing turns that into a level. So the same fact may be a problem
 * for one target and a note for another. RunDoctor collects the sections, which DoctorFoundProblem
 * and DoctorReportText then evaluate.
 */
#include "connection_doctor.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "hid_backend.h"
#include "udp_broadcast.h"

namespace {

using Level = DoctorFinding::Level;
using Kind = DoctorTarget::Kind;

// How a check counts: for the interface meant, with none named, or for another one.
enum class Relevance { Meant, Unknown, Other };

// An unnamed interface is sorted out first, whatever kinds the check covers. With the kinds
// Ethernet and EthernetUdp, an Ethernet target is Meant and a Usb target is Other.
Relevance RelevanceFor(const DoctorTarget& target, std::initializer_list<Kind> kinds) {
    if (target.kind == Kind::Unknown) {
        return Relevance::Unknown;
    }
    return std::find(kinds.begin(), kinds.end(), target.kind) != kinds.end() ? Relevance::Meant
                                                                             : Relevance::Other;
}

// A fault of something present.
Level Fault(Relevance relevance) {
    // With no interface named a fault still counts as a problem; only one on an interface other
    // than the one meant is lowered to a note.
    return relevance == Relevance::Other ? Level::Note : Level::Problem;
}

// Something missing: a problem only where it is meant to be used.
Level Missing(Relevance relevance) {
    // Differs from Fault when no interface is named: the user may not need what is missing, so
    // that is a note.
    return relevance == Relevance::Meant ? Level::Problem : Level::Note;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Always four digits, padded with zeros: 0x1A gives "001A". A 16-bit value never needs more, so
// the buffer has room for the ending zero.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// Gives the part after the last slash, or the whole text when there is none.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// QSerialPort's lock file name of a port: LCK.. and the name under /dev with / as _.
std::string LockNameOf(std::string port) {
    // Finding the prefix at position 0 means the path starts with it. "/dev/ttyUSB0" gives
    // "LCK..ttyUSB0", and "/dev/serial/by-id/x" gives "LCK..serial_by-id_x".
    if (port.rfind("/dev/", 0) == 0) {
        port.erase(0, 5);
    }
    std::replace(port.begin(), port.end(), '/', '_');
    return "LCK.." + port;
}

const char* kRuleFile = "70-zr-tool-station.rules";

// Builds one command line from the rule file's place. An empty shippedRulePath selects both the
// path in the source checkout and the matching remark; the two choices must stay in step, or the
// advice would explain a different file from the one it copies.
std::string InstallRuleAdvice(const DoctorFacts& facts) {
    const std::string source = facts.shippedRulePath.empty()
                                   ? std::string("packaging/udev/") + kRuleFile
                                   : facts.shippedRulePath;
    return "install the udev rule: sudo cp " + source +
           " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger "
           "--subsystem-match=hidraw " +
           (facts.shippedRulePath.empty() ? "(from the source checkout; the Debian package "
                                            "installs it), "
                                          : "(installed with ZR_Tool where udev does not read "
                                            "it), ") +
           "then unplug the station and plug it in again";
}

// What to do about a device file this user may not open.
std::string PermissionAdvice(const SerialPortFacts& port, const DoctorFacts& facts) {
    // Checked before the group advice, so that nobody is told to join the root group or a group
    // without a name.
    if (port.group.empty() || port.group == "root") {
        return "ask the administrator for read and write access to " + port.path;
    }
    // The order of the two group checks matters. A group that already applies to this session
    // cannot be the cause, so the file's permissions must be.
    if (Contains(facts.sessionGroups, port.group)) {
        return "you are in the " + port.group + " group but the device file does not let the " +
               "group read and write: ask the administrator to fix its permissions";
    }
    // Linux gives a session its groups at login. A group found in the account but not in the
    // session therefore takes effect only after a new login.
    if (Contains(facts.accountGroups, port.group)) {
        return "you were added to the " + port.group + " group after you logged in: log out " +
               "and in again";
    }
    return "add yourself to the " + port.group + " group: sudo usermod -aG " + port.group +
           " $USER, then log in again";
}

// The serial port meant decides; other ports are information.
Relevance PortRelevance(const DoctorTarget& target, const std::string& path) {
    const Relevance relevance = RelevanceFor(target, {Kind::Serial});
    // Only a named path narrows the choice: without one, every port stays relevant to a serial
    // target. The paths are compared as text, so a link to the same device under another name
    // counts as another port.
    if (relevance == Relevance::Meant && !target.serialPath.empty() && target.serialPath != path) {
        return Relevance::Other;
    }
    return relevance;
}

uint32_t Bits(const Ipv4& address) {
    return (uint32_t{address[0]} << 24) | (uint32_t{address[1]} << 16) |
           (uint32_t{address[2]} << 8) | uint32_t{address[3]};
}

bool OnSubnet(const Ipv4& address, const InterfaceFacts& interface) {
    const int length = std::clamp(interface.prefixLength, 0, 32);
    // Length 0 needs its own case because shifting a 32-bit value by 32 is undefined in C++. Its
    // mask of 0 makes every address match.
    const uint32_t mask = length == 0 ? 0 : ~uint32_t{0} << (32 - length);
    return (Bits(address) & mask) == (Bits(interface.address) & mask);
}

std::string SubnetText(const InterfaceFacts& interface) {
    return Ipv4Text(interface.address) + "/" + std::to_string(interface.prefixLength);
}

bool IsLoopback(const InterfaceFacts& interface) {
    return interface.address[0] == 127;
}

// Where a station on the network stands from here, and what to do when it is off every subnet.
DoctorFinding StationFinding(const Ipv4& station, const DoctorFacts& facts, Relevance relevance) {
    const std::string address = Ipv4Text(station);
    for (const InterfaceFacts& interface : facts.interfaces) {
        if (OnSubnet(station, interface)) {
            return {Level::Ok, "the station " + address + " is on the subnet of " + interface.name +
                                   " (" + SubnetText(interface) + ")"};
        }
    }
    std::string subnets;
    std::string device = "<interface>";
    for (const InterfaceFacts& interface : facts.interfaces) {
        // Loopback is left out of the advice: no station can be connected to it.
        if (IsLoopback(interface)) {
            continue;
        }
        subnets += (subnets.empty() ? "" : ", ") + interface.name + " " + SubnetText(interface);
        // The placeholder also marks that no interface has been chosen yet, so the first one that
        // is not loopback ends up in the example command. With none, the placeholder stays in the
        // text for the user to fill in.
        if (device == "<interface>") {
            device = interface.name;
        }
    }
    const std::string network = Ipv4Text({station[0], station[1], station[2], 0}) + "/24";
    return {Fault(relevance),
            "the station " + address + " is on no subnet of this computer" +
                (subnets.empty() ? std::string() : " (" + subnets + ")") +
                ": its requests would go to a router, not to the station. Connect this "
                "computer to the station's network and give it a free address there (for "
                "example: sudo ip addr add <free address in " +
                network + "> dev " + device +
                "), or give the station an address on this computer's subnet"};
}

}  // namespace

// Gives each port one finding, from the first condition that applies. The order runs from the
// device being absent, through missing rights, to another holder, so the advice names the obstacle
// to clear first.
DoctorSection CheckSerialPorts(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Serial ports", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Serial});
    // With no port at all there is no path to compare, so the level depends on the interface kind
    // alone.
    if (facts.serialPorts.empty()) {
        section.findings.push_back(
            {Missing(relevance),
             "no serial port found: plug in the station's cable or USB serial adapter, then "
             "check that it shows up (ls /dev/ttyUSB* /dev/ttyACM*)"});
        return section;
    }
    for (const SerialPortFacts& port : facts.serialPorts) {
        // Judged for each port: with a target on /dev/ttyUSB0, a fault of /dev/ttyUSB1 is only a
        // note.
        const Relevance own = PortRelevance(target, port.path);
        if (!port.exists) {
            section.findings.push_back(
                {Fault(own), port.path + ": no such device; check the name (ls /dev/ttyUSB* "
                                         "/dev/ttyACM* /dev/serial/by-id)"});
        } else if (!port.readable || !port.writable) {
            section.findings.push_back({Fault(own), port.path + ": you may not open it; " +
                                                        PermissionAdvice(port, facts)});
        } else if (port.heldBy == "this console") {
            section.findings.push_back({Level::Ok, port.path + ": held by this console"});
        } else if (!port.heldBy.empty()) {
            section.findings.push_back({Fault(own), port.path + ": in use by " + port.heldBy +
                                                        "; close that program first"});
        } else if (port.holderUnchecked) {
            // A note even for the port meant, because an unknown holder is no proof that the port
            // is in use.
            section.findings.push_back(
                {Level::Note, port.path +
                                  ": you may open it, but could not check who holds it: the open "
                                  "files of other users' programs cannot be looked into (a modem "
                                  "manager, a login prompt or another user's console may have it "
                                  "open; sudo fuser -v " +
                                  port.path + " shows them)"});
        } else {
            section.findings.push_back({Level::Ok, port.path + ": you may open it"});
        }
    }
    return section;
}

// Reports the existing lock files with the description found in the facts; only the level is
// decided here.
DoctorSection CheckSerialLocks(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Serial lock files", {}};
    if (facts.serialLocks.empty()) {
        section.findings.push_back({Level::Ok, "no lock file holds a serial port"});
        return section;
    }
    for (const SerialLockFacts& lock : facts.serialLocks) {
        // When a port is named, the lock belongs to it only if its file name is the one expected
        // for that port: /dev/ttyUSB0 looks for "LCK..ttyUSB0" in whatever directory. Without a
        // name the interface kind decides.
        const Relevance relevance =
            !target.serialPath.empty() && BaseName(lock.path) != LockNameOf(target.serialPath)
                ? Relevance::Other
                : RelevanceFor(target, {Kind::Serial});
        // A running owner has the port in use: information, except for the port meant.
        const Level level =
            lock.stale || relevance == Relevance::Meant ? Fault(relevance) : Level::Note;
        section.findings.push_back({level, lock.description});
    }
    return section;
}

// Looks for the station's vendor and product ids among the hidraw devices and reports each match
// by itself, so two connected stations give two findings.
DoctorSection CheckUsbStation(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"USB station", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Usb});
    const std::string ids =
        "(vendor " + Hex4(kStationVendorId) + ", product " + Hex4(kStationProductId) + ")";
    bool found = false;
    for (const HidrawFacts& device : facts.hidraw) {
        if (device.vendorId != kStationVendorId || device.productId != kStationProductId) {
            continue;
        }
        // Set before the access check: a station that may not be opened is still present and must
        // not also be reported as missing.
        found = true;
        if (device.openable) {
            section.findings.push_back(
                {Level::Ok, device.path + ": station " + ids + ", you may open it"});
        } else if (facts.udevRulePath.empty()) {
            section.findings.push_back({Fault(relevance), device.path + ": station " + ids +
                                                              " but you may not open it; " +
                                                              InstallRuleAdvice(facts)});
        } else {
            section.findings.push_back(
                {Fault(relevance),
                 device.path + ": station " + ids +
                     " but you may not open it although the udev rule is installed: unplug the "
                     "station and plug it in again; the rule grants access to the user logged "
                     "in at this computer's screen, not to a remote login"});
        }
    }
    if (!found) {
        section.findings.push_back(
            {Missing(relevance),
             "no station on USB " + ids + "; plug it in if you use the USB link"});
    }
    return section;
}

// The target plays no part: a missing rule is a note at most, even for the USB link. Its effect on
// a connected station is judged by CheckUsbStation.
DoctorSection CheckUdevRule(const DoctorFacts& facts, const DoctorTarget&) {
    DoctorSection section{"udev rule", {}};
    if (facts.udevRulePath.empty()) {
        section.findings.push_back(
            {Level::Note, std::string(kRuleFile) +
                              " is not installed where udev reads it, so a station on USB opens "
                              "only as root; " +
                              InstallRuleAdvice(facts)});
    } else {
        section.findings.push_back({Level::Ok, "installed: " + facts.udevRulePath});
    }
    return section;
}

DoctorSection CheckUdpPort(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"UDP port", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Ethernet});
    const std::string port = std::to_string(facts.udpPort);
    const std::string see = "see: sudo ss -ulpn 'sport = :" + port + "'";
    // An unread table leaves the socket list empty, just like a free port, so this case must
    // return before the list is looked at.
    if (!facts.udpTableRead) {
        section.findings.push_back(
            {Level::Note,
             "could not read the kernel's table of UDP sockets (/proc/net/udp), so "
             "could not check whether port " +
                 port + " is free; " + see});
        return section;
    }
    std::vector<std::string> others;
    bool mine = false;
    // Sorts the sockets into this console's own and those of others. A holder whose program could
    // not be found is described by its user instead, so it still counts as taking the port.
    for (const UdpSocketFacts& socket : facts.udpPortSockets) {
        if (socket.thisProcess) {
            mine = true;
        } else if (!socket.process.empty()) {
            others.push_back(socket.process);
        } else {
            others.push_back("a program of user " + socket.user +
                             " (could not check which: its open files cannot be looked into)");
        }
    }
    // Others come before the console's own socket: when both have the port, the conflict is what
    // gets reported.
    if (!others.empty()) {
        std::string holders;
        for (const std::string& other : others) {
            holders += (holders.empty() ? "" : ", ") + other;
        }
        section.findings.push_back(
            {Fault(relevance), "port " + port + " is taken by " + holders +
                                   ": the ethernet link awaits the station's replies on it; "
                                   "close that program (" +
                                   see + ")"});
    } else if (mine) {
        section.findings.push_back(
            {Level::Ok, "port " + port + " is held by this console (its ethernet exchange)"});
    } else {
        section.findings.push_back({Level::Ok, "port " + port + " is free"});
    }
    return section;
}

// Lists the addresses, places the station if there is one, and names where broadcasts go. Ethernet
// and ethernet_udp both make it relevant, since both need an IPv4 address.
DoctorSection CheckNetwork(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Network", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Ethernet, Kind::EthernetUdp});
    std::vector<Ipv4> addresses;
    for (const InterfaceFacts& interface : facts.interfaces) {
        // Collected in the same pass for PickHostAddress below; every interface goes in, loopback
        // included.
        addresses.push_back(interface.address);
        section.findings.push_back(
            {Level::Ok, "IPv4 address " + SubnetText(interface) + " on " + interface.name});
    }
    // Only the ethernet link has a station address to look for; the other targets would compare an
    // address nobody entered.
    if (target.kind == Kind::Ethernet) {
        section.findings.push_back(StationFinding(target.station, facts, relevance));
    }
    const std::optional<Ipv4> host = PickHostAddress(facts.nameAddresses, addresses);
    // Without a host address no broadcast address can be worked out, so the section ends with this
    // finding.
    if (!host) {
        section.findings.push_back(
            {Missing(relevance),
             "this computer has no IPv4 address apart from loopback: connect it to the "
             "station's network to use the ethernet link and broadcasts"});
        return section;
    }
    section.findings.push_back({Level::Ok, "broadcasts go to " +
                                               Ipv4Text(BroadcastAddressOf(*host)) + " (from " +
                                               Ipv4Text(*host) + ")"});
    return section;
}

// The order of the list is the order of the report. A new check has to be added here to be run at
// all.
std::vector<DoctorSection> RunDoctor(const DoctorFacts& facts, const DoctorTarget& target) {
    return {CheckSerialPorts(facts, target), CheckSerialLocks(facts, target),
            CheckUsbStation(facts, target),  CheckUdevRule(facts, target),
            CheckUdpPort(facts, target),     CheckNetwork(facts, target)};
}

// One finding at level Problem in any section is enough; notes do not count, and an empty list
// gives false.
bool DoctorFoundProblem(const std::vector<DoctorSection>& sections) {
    return std::any_of(sections.begin(), sections.end(), [](const DoctorSection& section) {
        return std::any_of(section.findings.begin(), section.findings.end(),
                           [](const DoctorFinding& f) { return f.level == Level::Problem; });
    });
}

// Tells the reader of the report by which interface the levels were chosen. A path is named only
// for a serial target that has one.
std::string DoctorTargetText(const DoctorTarget& target) {
    switch (target.kind) {
        case Kind::Serial:
            return "Checked for: the serial link" +
                   (target.serialPath.empty() ? std::string() : " on " + target.serialPath) +
                   "; the other checks are information\n";
        case Kind::Usb:
            return "Checked for: the USB link; the other checks are information\n";
        case Kind::Ethernet:
            return "Checked for: the ethernet link to " + Ipv4Text(target.station) +
                   "; the other checks are information\n";
        case Kind::EthernetUdp:
            return "Checked for: ethernet_udp broadcasts; the other checks are information\n";
        // Leaves the switch for the text below, which is also what a value outside the enumeration
        // would get.
        case Kind::Unknown:
            break;
    }
    return "Checked for: no interface named; what is missing is information, faults are "
           "problems\n";
}

// Writes each title on its own line and its findings below it, indented by two spaces, as in "
// ok: port 5000 is free" for a port number of 5000. A section without findings shows just its
// title.
std::string DoctorReportText(const std::vector<DoctorSection>& sections) {
    std::string text;
    for (const DoctorSection& section : sections) {
        text += section.title + "\n";
        for (const DoctorFinding& finding : section.findings) {
            // Only a problem is marked in capitals, so it stands out among the other lines.
            const char* mark = finding.level == Level::Ok     ? "ok"
                               : finding.level == Level::Note ? "note"
                                                              : "PROBLEM";
            text += "  " + std::string(mark) + ": " + finding.text + "\n";
        }
    }
    return text;
}
