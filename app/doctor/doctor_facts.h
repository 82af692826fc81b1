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
    std::string heldBy;     // "minicom (process 1234)" when another program has it open
};

struct HidrawFacts {
    std::string path;  // "/dev/hidraw0"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool openable = false;  // this user may open it for reading and writing
};

struct DoctorFacts {
    std::vector<SerialPortFacts> serialPorts;
    // The groups this login session has, and those a new login would get (usermod takes effect
    // only at the next login).
    std::vector<std::string> sessionGroups;
    std::vector<std::string> accountGroups;
    std::vector<HidrawFacts> hidraw;
    std::string udevRulePath;         // where the station's udev rule was found, empty when nowhere
    bool udpPortFree = true;          // the console's UDP port could be bound
    std::string udpPortError;         // why not
    std::vector<Ipv4> nameAddresses;  // what the host name resolves to
    std::vector<Ipv4> interfaceAddresses;  // the IPv4 addresses of interfaces that are up
};
