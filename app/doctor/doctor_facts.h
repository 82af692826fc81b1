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
    bool exists = true;       // false for a path asked for that is no device
    int holderPid = 0;        // the process in heldBy, 0 when it is not known
    bool holderMine = false;  // ... and it runs as this user, who may end it
    // A pseudo-terminal: the program that serves it (holds its master side), e.g. a simulated
    // station. It holds the port by design and is no rival of a console opening it.
    std::string servedBy = {};
};

struct HidrawFacts {
    std::string path;  // "/dev/hidraw0"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool openable = false;  // this user may open it for reading and writing
};

// A lock file of a serial port (LCK..NAME) and what stands behind it.
struct SerialLockFacts {
    enum class Owner {
        Running,  // the process it names runs that program
        Gone,     // the process it names is gone
        Reused,   // a process of that number runs, but another program (the number was reused)
        Unknown   // it names no process that can be checked
    };
    std::string path;        // "/run/lock/LCK..ttyUSB0"
    std::string port;        // "/dev/ttyUSB0"
    bool portExists = true;  // the device it locks is there
    int pid = 0;
    std::string program;  // the program the file names, may be empty
    std::string user;     // whose file it is
    bool mine = false;    // this user may remove it
    Owner owner = Owner::Unknown;
    std::string runningProgram;  // Reused: the program that now has the number
    // QSerialPort removes the file by itself when it opens the port (a stale lock this user
    // may delete, of a process on this host).
    bool removedOnOpen = false;
    bool thisProcess = false;  // the file is this program's own
};

// A UDP socket bound to the local port the ethernet exchanges use.
struct UdpSocketFacts {
    std::string user;     // its owner, by name
    std::string process;  // "zr_gateway (process 4242)", empty when no process could be seen
    bool thisProcess = false;
    int pid = 0;        // the process, 0 when none could be seen
    bool mine = false;  // owned by this user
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
    // The port was taken and free in turn while looking: no two readings agreed, and
    // udpPortSockets holds every socket seen.
    bool udpPortUnsteady = false;
    std::vector<Ipv4> nameAddresses;  // what the host name resolves to
    std::vector<InterfaceFacts> interfaces;
};

// The interface the user means to use; its checks decide, the rest are information.
struct DoctorTarget {
    enum class Kind { Unknown, Serial, Usb, Ethernet, EthernetUdp };
    Kind kind = Kind::Unknown;
    std::string serialPath;  // Serial: the port meant; empty for any
    Ipv4 station{};          // Ethernet: the station's address
};
