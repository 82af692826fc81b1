#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipv4.h"

// What the connection doctor knows of the machine. Gathered by GatherDoctorFacts on a real
// system; tests fill it in by hand.
struct SerialPortFacts {
    std::string path;       // "/dev/ttyUSB0"
    bool readable = false;  // this user may open it for reading ...
    bool writable = false;  // ... and for writing
    std::string group;      // the device file's group ("dialout"), empty when unknown
    std::string heldBy;     // "minicom (process 1234, user ann)" when a program has it open
    // No holder was seen, but the open files of some processes (other users') could not be
    // looked into.
    bool holderUnchecked = false;
    bool exists = true;  // false for a path asked for that is no device
};

struct HidrawFacts {
    std::string path;  // "/dev/hidraw0"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool openable = false;  // this user may open it for reading and writing
};

// A lock file of a serial port (LCK..NAME): DescribeSerialLock's sentence and whether it holds
// a port for a process that is gone.
struct SerialLockFacts {
    std::string path;
    std::string description;
    bool stale = false;
};

// A UDP socket bound to the local port the ethernet exchanges use.
struct UdpSocketFacts {
    std::string user;     // its owner, by name
    std::string process;  // "zr_gateway (process 4242)", empty when no process could be seen
    bool thisProcess = false;
};

// An IPv4 address of an interface that is up.
struct InterfaceFacts {
    std::string name;  // "eth0"
    Ipv4 address{};
    int prefixLength = 32;
};

struct DoctorFacts {
    std::vector<SerialPortFacts> serialPorts;
    std::vector<SerialLockFacts> serialLocks;
    // The groups this login session has, and those a new login would get (usermod takes effect
    // only at the next login).
    std::vector<std::string> sessionGroups;
    std::vector<std::string> accountGroups;
    std::vector<HidrawFacts> hidraw;
    std::string udevRulePath;  // where udev finds the station's rule, empty when nowhere
    // The rule as installed with this program (under its prefix), empty in a build tree.
    std::string shippedRulePath;
    uint16_t udpPort = 7500;                     // the local port checked
    bool udpTableRead = true;                    // the kernel's table of UDP sockets could be read
    std::vector<UdpSocketFacts> udpPortSockets;  // the sockets bound to udpPort
    std::vector<Ipv4> nameAddresses;             // what the host name resolves to
    std::vector<InterfaceFacts> interfaces;
};

// The interface the user means to use; its checks decide, the rest are information.
struct DoctorTarget {
    enum class Kind { Unknown, Serial, Usb, Ethernet, EthernetUdp };
    Kind kind = Kind::Unknown;
    std::string serialPath;  // Serial: the port meant; empty for any
    Ipv4 station{};          // Ethernet: the station's address
};
