#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doctor_facts.h"

// Where GatherDoctorFacts looks; tests point these at a scratch folder with fake tables.
struct DoctorPlaces {
    std::string procRoot = "/proc";  // processes, their open files and net/udp, net/udp6
    QStringList lockFolders;         // serial lock files; empty: the system's
    std::vector<std::string> udevRuleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                "/usr/local/lib/udev/rules.d",
                                                "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    // The running program's folder; the rule installed with it lies under the same prefix.
    // Empty: the application's.
    std::string programFolder;
};

// Looks at this machine: serial ports and their lock files, groups, hidraw devices, the udev
// rule, the sockets on the UDP port and the IPv4 addresses. Takes nothing and sends nothing.
// The serial port meant is looked at even when the system does not list it (a pseudo-terminal).
DoctorFacts GatherDoctorFacts(const DoctorTarget& target, uint16_t udpPort,
                              const DoctorPlaces& places = {});

// A look at who holds the UDP port.
struct UdpPortReading {
    std::vector<UdpSocketFacts> sockets;
    bool tableRead = false;  // a table of the kernel could be read
    bool unsteady = false;   // no two readings in a row agreed; sockets holds all that were seen
};

// A program that binds the port for each exchange makes it taken and free in turn: reads until
// two readings in a row name the same holders and takes that answer, at most READINGS times
// (PAUSE between the later ones).
UdpPortReading StableUdpPortReading(const std::function<UdpPortReading()>& read, int readings,
                                    const std::function<void()>& pause = {});

// The stable reading of the port on this machine.
UdpPortReading LookAtUdpPort(uint16_t port, const std::string& procRoot);

// The sockets bound to the UDP port, with the process that holds each where it can be seen.
// tableRead is false when neither table could be read.
std::vector<UdpSocketFacts> UdpPortSockets(uint16_t port, const std::string& procRoot,
                                           bool* tableRead);

// Who holds a device open, "minicom (process 1234, user ann)", or empty; unchecked is set when
// none was seen but some processes' open files could not be looked into.
std::string HolderOfDevice(const std::string& devicePath, const std::string& procRoot,
                           bool* unchecked);

// The rule shipped with a program in PROGRAM_FOLDER: PREFIX/lib/udev/rules.d under the prefix
// whose bin folder it is; empty when it is not there (a build tree).
std::string ShippedRulePath(const std::string& programFolder);
