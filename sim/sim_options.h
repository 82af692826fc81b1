#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_bus.h"
#include "wire_pace.h"

// What zr_sim was asked for on its command line.
struct SimOptions {
    struct Station {
        int model = 0;
        int address = 0;
    };
    struct ChannelValue {
        int channel = 0;  // 1..3; 0 = every channel the model has
        int value = 0;
    };
    struct AddressedFault {
        SimFault fault;
        int address = -1;  // -1 = every station
    };

    std::vector<Station> stations;
    bool serial = false;
    std::string serialLink;
    bool udp = false;
    std::string udpHost;
    uint16_t udpPort = 0;
    bool uhid = false;  // a kernel HID device through /dev/uhid
    std::string hidg;   // the device side of a USB gadget's HID function, e.g. /dev/hidg0
    WirePace pace;      // of the pseudo terminal
    int unit = kSimCelsius;
    std::vector<ChannelValue> tools;
    std::vector<ChannelValue> runStates;
    SimRates rates;
    std::vector<AddressedFault> faults;
    std::string logPath;
    bool help = false;
};

// False with a message in *error. Without any transport the simulator serves --serial.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options, std::string* error);

// The text of --help.
std::string SimHelpText();

// Puts the stations on the bus with their settings, faults and log. False with a message.
bool ApplySimOptions(const SimOptions& options, SimBus& bus, std::string* error);
