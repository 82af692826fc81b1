/*
 * Judges facts collected beforehand about ports, lock files, USB devices, the udev rule, UDP
 * sockets and network interfaces, and words each verdict with advice. Nothing is probed or changed
 * here: the shell commands are only text for the user. Each check reads the same facts and target
 * and returns one section, so the checks do not depend on each other's order. The target decides
 * how heavily a finding weighs: the same fault can be a problem for the interface meant and a note
 * for another. RunDoctor gathers the sections, which DoctorFoundProblem and DoctorReportText then
 * read.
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

// `kinds` are the interfaces a check matters to. For {Ethernet, EthernetUdp}, an Ethernet target
// gives Meant and a Usb target gives Other; an unknown target gives Unknown whatever the list
// holds.
Relevance RelevanceFor(const DoctorTarget& target, std::initializer_list<Kind> kinds) {
    if (target.kind == Kind::Unknown) {
        return Relevance::Unknown;
    }
    return std::find(kinds.begin(), kinds.end(), target.kind) != kinds.end() ? Relevance::Meant
                                                                             : Relevance::Other;
}

// A fault of something present.
Level Fault(Relevance relevance) {
    // With no interface named a fault is still a problem; this is where it differs from Missing
    // and InUse, which give a note then.
    return relevance == Relevance::Other ? Level::Note : Level::Problem;
}

// Something missing: a problem only where it is meant to be used.
Level Missing(Relevance relevance) {
    return relevance == Relevance::Meant ? Level::Problem : Level::Note;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Upper case and padded to four digits: 26 gives "001A". Four digits and the terminator fit the
// buffer for every 16-bit value.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// The part after the last slash; a path without one comes back whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// QSerialPort's lock file name of a port: LCK.. and the name under /dev with / as _.
std::string LockNameOf(std::string port) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // "/dev/pts/3" becomes "pts/3" and then "LCK..pts_3".
    if (port.rfind("/dev/", 0) == 0) {
        port.erase(0, 5);
    }
    std::replace(port.begin(), port.end(), '/', '_');
    return "LCK.." + port;
}

// A program holding something this interface needs: information unless the interface is meant.
Level InUse(Relevance relevance) {
    return relevance == Relevance::Meant ? Level::Problem : Level::Note;
}

// `mine` tells whether the process belongs to this user; for another user's process the command
// needs sudo.
std::string KillCommand(int pid, bool mine) {
    return std::string(mine ? "" : "sudo ") + "kill " + std::to_string(pid);
}

// Without a known process number there is nothing to kill by number, so the advice goes by the
// device path instead.
std::string EndHolderCommand(const SerialPortFacts& port) {
    if (port.holderPid > 0) {
        return KillCommand(port.holderPid, port.holderMine);
    }
    return "sudo fuser -v " + port.path + " shows it, sudo fuser -k " + port.path + " ends it";
}

// Names the owner with whatever is known: program, process number and user give "prog (process
// 812, user op)"; without a program name it is "process 812 (user op)", and without a user just
// "process 812".
std::string LockOwnerText(const SerialLockFacts& lock) {
    std::string who = "process " + std::to_string(lock.pid);
    if (!lock.program.empty()) {
        return lock.program + " (" + who + (lock.user.empty() ? "" : ", user " + lock.user) + ")";
    }
    return lock.user.empty() ? who : who + " (user " + lock.user + ")";
}

// Grades one lock file by what became of the process named in it. A running owner must be closed
// first, and only then is the file out of use; a file left behind can be removed; one without a
// process to check is left to the user's judgement.
DoctorFinding LockFinding(const SerialLockFacts& lock, Relevance relevance) {
    const std::string remove = std::string(lock.mine ? "" : "sudo ") + "rm " + lock.path;
    const std::string file = "lock file " + lock.path;
    using Owner = SerialLockFacts::Owner;
    // Checked before the owner, because this console is itself a running process and would
    // otherwise be told to close itself.
    if (lock.thisProcess) {
        return {Level::Ok, file + " is this console's own"};
    }
    switch (lock.owner) {
        case Owner::Running:
            return {InUse(relevance), file + " belongs to " + LockOwnerText(lock) +
                                          ", which is still running: close that program first (" +
                                          KillCommand(lock.pid, lock.mine) + ")"};
        case Owner::Gone:
        case Owner::Reused: {
            // No kill command is offered here: for Reused the process number now belongs to an
            // unrelated program, which must not be ended.
            const std::string left =
                file + " was left by " + LockOwnerText(lock) +
                (lock.owner == Owner::Gone
                     ? ", which is no longer running"
                     : ", which is no longer running (its process number now belongs to " +
                           (lock.runningProgram.empty() ? std::string("another program")
                                                        : lock.runningProgram) +
                           ")");
            // A file left behind that opening the port removes by itself blocks nothing, so it is
            // a note even for the port meant. The same goes below for a port that is not there
            // now. Only a file that stays in the way of a present port is graded as a fault.
            if (lock.removedOnOpen) {
                return {Level::Note, left + "; opening " + lock.port +
                                         " removes it by itself (or now: " + remove + ")"};
            }
            if (!lock.portExists) {
                return {Level::Note, left + "; " + lock.port +
                                         " is not there now, so it holds nothing; remove it "
                                         "before that device comes back: " +
                                         remove};
            }
            return {Fault(relevance), left + "; remove it: " + remove};
        }
        case Owner::Unknown:
            break;
    }
    // Graded like a port in use, since it cannot be told whether a program still stands behind the
    // file.
    return {relevance == Relevance::Meant ? Level::Problem : Level::Note,
            file + (lock.user.empty() ? "" : " (user " + lock.user + ")") +
                " names no process that can be checked; if no program uses the port, remove it: " +
                remove};
}

const char* kRuleFile = "70-zr-tool-station.rules";

// The commands are joined by &&, so udev reloads only after the copy has worked. Without a shipped
// copy of the rule the source checkout's path is given, and the text says which of the two it is.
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
    // A group that is missing or is root is no group to join, so a per-user grant is suggested
    // instead.
    if (port.group.empty() || port.group == "root") {
        return "ask the administrator for read and write access to " + port.path +
               " (for this user until the device is plugged in again: sudo setfacl -m "
               "u:$USER:rw " +
               port.path + ")";
    }
    // The session's groups are tested before the account's. A user whose session already has the
    // group gains nothing from a new login, so the fault must lie in the file's permissions;
    // membership in the account alone means that the login is older than the change.
    if (Contains(facts.sessionGroups, port.group)) {
        return "you are in the " + port.group + " group but the device file does not let the " +
               "group read and write: ask the administrator to fix its permissions (sudo chmod "
               "g+rw " +
               port.path + ")";
    }
    if (Contains(facts.accountGroups, port.group)) {
        return "you were added to the " + port.group + " group after you logged in: log out " +
               "and in again";
    }
    return "add yourself to the " + port.group + " group: sudo usermod -aG " + port.group +
           " $USER, then log in again";
}

// The serial port meant decides; other ports are information.
Relevance PortRelevance(const DoctorTarget& target, const std::string& path) {
    // With "/dev/ttyUSB0" as the target, a fault of "/dev/ttyUSB1" is only a note. A serial target
    // without a path makes every port count. The paths are compared as text, so the facts must
    // name a port the way the target does.
    const Relevance relevance = RelevanceFor(target, {Kind::Serial});
    if (relevance == Relevance::Meant && !target.serialPath.empty() && target.serialPath != path) {
        return Relevance::Other;
    }
    return relevance;
}

// Puts the first number in the top byte, so that a prefix covers the leading bits: 10, 0, 5, 7
// gives 0x0A000507.
uint32_t Bits(const Ipv4& address) {
    return (uint32_t{address[0]} << 24) | (uint32_t{address[1]} << 16) |
           (uint32_t{address[2]} << 8) | uint32_t{address[3]};
}

// True when both addresses agree in the bits the prefix covers; a prefix length of 0 matches every
// address.
bool OnSubnet(const Ipv4& address, const InterfaceFacts& interface) {
    const int length = std::clamp(interface.prefixLength, 0, 32);
    // Shifting a 32-bit value by 32 is undefined in C++, so length 0 gets its mask directly. A
    // length of 24 shifts by 8 and gives 0xFFFFFF00.
    const uint32_t mask = length == 0 ? 0 : ~uint32_t{0} << (32 - length);
    return (Bits(address) & mask) == (Bits(interface.address) & mask);
}

std::string SubnetText(const InterfaceFacts& interface) {
    return Ipv4Text(interface.address) + "/" + std::to_string(interface.prefixLength);
}

bool IsLoopback(const InterfaceFacts& interface) {
    // The whole 127 range counts as loopback, not just its first address.
    return interface.address[0] == 127;
}

// Sets all host bits of the interface's address. On a /26 the host bits are the low six, so a last
// number of 10 becomes 63 and one of 200 becomes 255.
Ipv4 SubnetBroadcast(const InterfaceFacts& interface) {
    const int length = std::clamp(interface.prefixLength, 0, 32);
    // Length 0 is handled apart for the same reason as in OnSubnet: the shift would be by 32.
    const uint32_t hostBits = length == 0 ? ~uint32_t{0} : ~(~uint32_t{0} << (32 - length));
    const uint32_t bits = Bits(interface.address) | hostBits;
    return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

// "ethernet_udp" sends to the host's first three numbers and 255: the subnet's broadcast address
// only on a /24 (or on the top part of a narrower one).
DoctorFinding BroadcastFinding(const Ipv4& host, const DoctorFacts& facts) {
    // For a host 10, 0, 5, 7 on a /16 the program sends to 10, 0, 5, 255, while the subnet's
    // broadcast address ends in 255, 255; that difference is what the note explains.
    const Ipv4 sent = BroadcastAddressOf(host);
    const std::string from = " (from " + Ipv4Text(host) + ")";
    const auto interface =
        std::find_if(facts.interfaces.begin(), facts.interfaces.end(),
                     [&](const InterfaceFacts& candidate) { return candidate.address == host; });
    // A host address that no listed interface has leaves no subnet to compare with, so only the
    // destination is reported.
    if (interface == facts.interfaces.end() || SubnetBroadcast(*interface) == sent) {
        return {Level::Ok, "broadcasts go to " + Ipv4Text(sent) + from};
    }
    return {Level::Note,
            "the subnet of " + interface->name + " (" + SubnetText(*interface) +
                ") has the broadcast address " + Ipv4Text(SubnetBroadcast(*interface)) +
                ", but \"ethernet_udp\" sends to " + Ipv4Text(sent) + from +
                ", which on this subnet is no broadcast address: stations take it only where "
                "their own subnet is " +
                Ipv4Text({host[0], host[1], host[2], 0}) +
                "/24; reach the others over \"ethernet\", one address at a time"};
}

// Where a station on the network stands from here, and what to do when it is off every subnet.
DoctorFinding StationFinding(const Ipv4& station, const DoctorFacts& facts, Relevance relevance) {
    const std::string address = Ipv4Text(station);
    // The first matching interface settles it. Loopback is included here, so a station simulated
    // on this computer counts as reachable.
    for (const InterfaceFacts& interface : facts.interfaces) {
        if (OnSubnet(station, interface)) {
            return {Level::Ok, "the station " + address + " is on the subnet of " + interface.name +
                                   " (" + SubnetText(interface) + ")"};
        }
    }
    std::string subnets;
    std::string device = "<interface>";
    for (const InterfaceFacts& interface : facts.interfaces) {
        // Loopback is left out of the list and of the example command, since it cannot lead to a
        // station outside this computer.
        if (IsLoopback(interface)) {
            continue;
        }
        subnets += (subnets.empty() ? "" : ", ") + interface.name + " " + SubnetText(interface);
        // Only the first interface replaces the placeholder; with none besides loopback, the
        // command keeps "<interface>" for the user to fill in.
        if (device == "<interface>") {
            device = interface.name;
        }
    }
    // The station's own prefix length is not part of the target, so the example assumes a /24
    // around its address.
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

// Each port gets one finding, from the first case that applies: absent, not permitted, held,
// pseudo-terminal, holder unknown, free. The order matters: a port that does not exist or may not
// be opened needs that put right before its holder is of interest.
DoctorSection CheckSerialPorts(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Serial ports", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Serial});
    if (facts.serialPorts.empty()) {
        // There is no path to compare, so the kind of target alone decides: a problem for a serial
        // target, otherwise a note.
        section.findings.push_back(
            {Missing(relevance),
             "no serial port found: plug in the station's cable or USB serial adapter, then "
             "check that it shows up (ls /dev/ttyUSB* /dev/ttyACM*)"});
        return section;
    }
    for (const SerialPortFacts& port : facts.serialPorts) {
        // Weighed port by port, so that trouble on a neighbouring port does not turn into a
        // problem for the one meant.
        const Relevance own = PortRelevance(target, port.path);
        if (!port.exists) {
            section.findings.push_back(
                {Fault(own), port.path + ": no such device; plug in the adapter, or check the name "
                                         "(ls /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id)"});
        } else if (!port.readable || !port.writable) {
            section.findings.push_back({Fault(own), port.path + ": you may not open it; " +
                                                        PermissionAdvice(port, facts)});
        } else if (port.heldBy == "this console") {
            // The test is for the exact text "this console", so whatever fills in heldBy must use
            // the same words.
            section.findings.push_back({Level::Ok, port.path + ": held by this console"});
        } else if (!port.heldBy.empty()) {
            // The program using it may be the one meant: a rival only for the port meant.
            section.findings.push_back({InUse(own), port.path + ": in use by " + port.heldBy +
                                                        "; close that program first (" +
                                                        EndHolderCommand(port) + ")"});
        } else if (!port.servedBy.empty()) {
            // A program at the other end is what makes a pseudo-terminal work, so it is named but
            // not treated as a rival.
            section.findings.push_back({Level::Ok, port.path + ": a pseudo-terminal served by " +
                                                       port.servedBy + "; you may open it"});
        } else if (port.holderUnchecked) {
            // Not reported as free, since a holder may exist that could not be seen; the note
            // gives the command that shows it.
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

DoctorSection CheckSerialLocks(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Serial lock files", {}};
    if (facts.serialLocks.empty()) {
        section.findings.push_back({Level::Ok, "no lock file holds a serial port"});
        return section;
    }
    for (const SerialLockFacts& lock : facts.serialLocks) {
        // With a serial path named, a lock counts only if its file name is the one derived from
        // that path: "/dev/ttyUSB0" goes with "LCK..ttyUSB0". Without a path, the kind of target
        // decides for every lock.
        const Relevance relevance =
            !target.serialPath.empty() && BaseName(lock.path) != LockNameOf(target.serialPath)
                ? Relevance::Other
                : RelevanceFor(target, {Kind::Serial});
        section.findings.push_back(LockFinding(lock, relevance));
    }
    return section;
}

// Reports every device that has the station's ids, so two stations give two findings. Whether the
// udev rule is installed decides the advice for a device that may not be opened.
DoctorSection CheckUsbStation(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"USB station", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Usb});
    const std::string ids =
        "(vendor " + Hex4(kStationVendorId) + ", product " + Hex4(kStationProductId) + ")";
    bool found = false;
    for (const HidrawFacts& device : facts.hidraw) {
        // Both ids must match; other devices in the list are skipped without a finding.
        if (device.vendorId != kStationVendorId || device.productId != kStationProductId) {
            continue;
        }
        found = true;
        if (device.openable) {
            section.findings.push_back(
                {Level::Ok, device.path + ": station " + ids + ", you may open it"});
        } else if (facts.udevRulePath.empty()) {
            section.findings.push_back({Fault(relevance), device.path + ": station " + ids +
                                                              " but you may not open it; " +
                                                              InstallRuleAdvice(facts)});
        } else {
            // Installing the rule again would not help here: it has to be applied to the device
            // that is already plugged in, hence the advice to plug it in again or trigger it.
            section.findings.push_back(
                {Fault(relevance),
                 device.path + ": station " + ids +
                     " but you may not open it although the udev rule is installed: unplug the "
                     "station and plug it in again (or: sudo udevadm trigger "
                     "--subsystem-match=hidraw); the rule grants access to the user logged "
                     "in at this computer's screen, not to a remote login"});
        }
    }
    // Decided after the loop, because the list may hold only devices that are not stations.
    if (!found) {
        section.findings.push_back(
            {Missing(relevance),
             "no station on USB " + ids + "; plug it in if you use the USB link"});
    }
    return section;
}

// A missing rule is never more than a note, whatever the target: a station that really cannot be
// opened is graded in CheckUsbStation.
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
    // Only the ethernet link awaits replies on this port, so a taken port is just a note for an
    // "ethernet_udp" target.
    const Relevance relevance = RelevanceFor(target, {Kind::Ethernet});
    const std::string port = std::to_string(facts.udpPort);
    const std::string see = "see: sudo ss -ulpn 'sport = :" + port + "'";
    // Without the table an empty socket list would look like a free port, so the check ends here
    // with a note.
    if (!facts.udpTableRead) {
        section.findings.push_back(
            {Level::Note,
             "could not read the kernel's table of UDP sockets (/proc/net/udp), so "
             "could not check whether port " +
                 port + " is free; " + see});
        return section;
    }
    std::vector<std::string> others;
    // May be shorter than `others`: a holder whose process number is unknown is named but gets no
    // kill command.
    std::vector<std::string> ends;
    bool mine = false;
    for (const UdpSocketFacts& socket : facts.udpPortSockets) {
        // This console's own socket is kept out of `others`, so that the user is not told to close
        // the program now running.
        if (socket.thisProcess) {
            mine = true;
        } else if (!socket.process.empty()) {
            others.push_back(socket.process);
            if (socket.pid > 0) {
                ends.push_back(KillCommand(socket.pid, socket.mine));
            }
        } else {
            others.push_back("a program of user " + socket.user +
                             " (could not check which: its open files cannot be looked into)");
        }
    }
    // Other holders come first: if this console and another program both have the port, the
    // finding is about the other one.
    if (!others.empty()) {
        std::string holders;
        for (const std::string& other : others) {
            holders += (holders.empty() ? "" : ", ") + other;
        }
        std::string end;
        for (const std::string& command : ends) {
            end += (end.empty() ? "" : "; ") + command;
        }
        // Suggests the next port, for example 7601 for 7600. The highest port has no next one, as
        // 65536 would wrap to 0 in 16 bits, so a fixed number is used there.
        const uint16_t another = facts.udpPort == 65535 ? 7501 : facts.udpPort + 1;
        section.findings.push_back(
            {InUse(relevance),
             "port " + port +
                 (facts.udpPortUnsteady ? " was taken and free in turn while looking (a program "
                                          "binds it now and then), by "
                                        : " is taken by ") +
                 holders +
                 ": the ethernet link awaits the station's replies on it; close that program (" +
                 (end.empty() ? see : end + "; " + see) +
                 "), or let zr_cli await them on another port: --local-port " +
                 std::to_string(another)});
    } else if (mine) {
        section.findings.push_back(
            {Level::Ok, "port " + port + " is held by this console (its ethernet exchange)"});
    } else {
        section.findings.push_back({Level::Ok, "port " + port + " is free"});
    }
    return section;
}

// Lists the addresses, then judges the way to the station, then where broadcasts go. The last step
// needs a host address and is skipped when none is found.
DoctorSection CheckNetwork(const DoctorFacts& facts, const DoctorTarget& target) {
    DoctorSection section{"Network", {}};
    const Relevance relevance = RelevanceFor(target, {Kind::Ethernet, Kind::EthernetUdp});
    std::vector<Ipv4> addresses;
    for (const InterfaceFacts& interface : facts.interfaces) {
        addresses.push_back(interface.address);
        section.findings.push_back(
            {Level::Ok, "IPv4 address " + SubnetText(interface) + " on " + interface.name});
    }
    // Only this kind of target carries a station address that can be compared with the subnets.
    if (target.kind == Kind::Ethernet) {
        section.findings.push_back(StationFinding(target.station, facts, relevance));
    }
    const std::optional<Ipv4> host = PickHostAddress(facts.nameAddresses, addresses);
    if (!host) {
        // True for a station on this computer's loopback subnet. It can be reached without any
        // network, so a missing host address is then a note instead of a problem.
        const bool stationHere =
            target.kind == Kind::Ethernet &&
            std::any_of(facts.interfaces.begin(), facts.interfaces.end(),
                        [&](const InterfaceFacts& interface) {
                            return IsLoopback(interface) && OnSubnet(target.station, interface);
                        });
        if (stationHere) {
            section.findings.push_back(
                {Level::Note,
                 "this computer has no IPv4 address apart from loopback: the "
                 "ethernet link reaches stations on this computer only (a simulated "
                 "one), and broadcasts go nowhere"});
        } else {
            // The target kinds that need the network make this a problem; for the others, and with
            // no interface named, it is a note.
            section.findings.push_back(
                {Missing(relevance),
                 "this computer has no IPv4 address apart from loopback: connect it to the "
                 "station's network to use the ethernet link and broadcasts, and give it a free "
                 "address there (for example: sudo ip addr add <free address>/24 dev "
                 "<interface>; ip link lists the interfaces)"});
        }
        return section;
    }
    section.findings.push_back(BroadcastFinding(*host, facts));
    return section;
}

std::vector<DoctorSection> RunDoctor(const DoctorFacts& facts, const DoctorTarget& target) {
    // The order in this list is the order of the sections in the report.
    return {CheckSerialPorts(facts, target), CheckSerialLocks(facts, target),
            CheckUsbStation(facts, target),  CheckUdevRule(facts, target),
            CheckUdpPort(facts, target),     CheckNetwork(facts, target)};
}

// Notes do not count, so a report made of "ok" and "note" lines gives false, and so does an empty
// one.
bool DoctorFoundProblem(const std::vector<DoctorSection>& sections) {
    return std::any_of(sections.begin(), sections.end(), [](const DoctorSection& section) {
        return std::any_of(section.findings.begin(), section.findings.end(),
                           [](const DoctorFinding& f) { return f.level == Level::Problem; });
    });
}

// Tells the reader how to take the grading: with an interface named, findings about the others are
// information; with none named, faults still count as problems.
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
        case Kind::Unknown:
            break;
    }
    return "Checked for: no interface named; what is missing is information, faults are "
           "problems\n";
}

// Each section is its title on one line, followed by its findings indented by two spaces, such as
// "  note: ..."; only a problem is marked in capitals, so that it stands out.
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
