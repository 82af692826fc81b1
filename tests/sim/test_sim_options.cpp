// zr_sim's command line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim_options.h"
#include "sim_test_bytes.h"

namespace {

// Checks the command line in two stages: ParseSimOptions turns the arguments into SimOptions, and
// ApplySimOptions then sets up stations and faults on a SimBus. Some tests stop after parsing;
// others apply the options and look at replies from the bus. Mistakes in the text itself fail in
// the first stage, while a fault for an address without a station fails only in the second.
bool Parse(const std::vector<std::string>& args, SimOptions* o, std::string* error) {
    return ParseSimOptions(args, o, error);
}

TEST(SimOptionsTest, OneStationDefaultsToSerial) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--model", "3480", "--address", "1"}, &o, &error)) << error;
    ASSERT_EQ(o.stations.size(), 1u);
    EXPECT_EQ(o.stations[0].model, 3480);
    EXPECT_EQ(o.stations[0].address, 1);
    // No transport was named, so serial is chosen; naming --udp in the next test turns it off.
    EXPECT_TRUE(o.serial);
    EXPECT_FALSE(o.udp);
}

TEST(SimOptionsTest, BusWithSettingsFaultsAndUdp) {
    SimOptions o;
    std::string error;
    // Covers both spellings of an option, with the value as the next argument and after an equals
    // sign.
    ASSERT_TRUE(Parse({"--station", "3480:1", "--station=7640:2", "--udp", "127.0.0.1:7600",
                       "--unit", "F", "--tool", "0", "--fault", "crc,count=2,address=2"},
                      &o, &error))
        << error;
    EXPECT_FALSE(o.serial);
    EXPECT_EQ(o.udpHost, "127.0.0.1");
    EXPECT_EQ(o.udpPort, 7600);

    SimBus bus{std::make_shared<ManualSimClock>()};
    ASSERT_TRUE(ApplySimOptions(o, bus, &error)) << error;
    // Station 1: Fahrenheit, no tool on either channel, no fault.
    EXPECT_EQ(PayloadOf(bus.Exchange(Request(1, "C1A"))), Bytes("01 'P1A' 00 01 00 01"));
    // Station 2: its first two replies have a bad CRC.
    const SimBytes wire = Joined(bus.Exchange(Request(2, "C1A")));
    // The CRC covers everything between the status byte and the CRC itself, hence the start at 1
    // and the length less 3: 10 bytes of a 13-byte reply. On the wire its low byte comes first.
    const uint16_t crc = ComputeCrc16(wire.data() + 1, wire.size() - 3);
    EXPECT_NE(wire[wire.size() - 2] | (wire.back() << 8), crc);
}

TEST(SimOptionsTest, WirePaceForThePseudoTerminal) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--model", "3480"}, &o, &error)) << error;
    EXPECT_FALSE(o.pace.Paced());
    ASSERT_TRUE(Parse({"--model", "3480", "--wire-baud", "115200", "--wire-requests"}, &o, &error))
        << error;
    EXPECT_EQ(o.pace.baud, 115200);
    EXPECT_TRUE(o.pace.countRequest);
    // The same SimOptions is parsed into again, so this also checks that --wire-requests from the
    // call before does not carry over.
    ASSERT_TRUE(Parse({"--model", "3480", "--wire-baud=9600"}, &o, &error)) << error;
    EXPECT_EQ(o.pace.baud, 9600);
    EXPECT_FALSE(o.pace.countRequest);
}

TEST(SimOptionsTest, MistakesAreRefusedWithAMessage) {
    // Each row holds one mistake, such as no station at all, two stations at one address, a UDP
    // host without a port, an option without its value, or --wire-requests without a baud rate.
    const std::vector<std::vector<std::string>> bad{
        {},
        {"--address", "1"},
        {"--model", "3500"},
        {"--model", "3480", "--address", "256"},
        {"--station", "3480:1", "--station", "7640:1"},
        {"--model", "3480", "--unit", "K"},
        {"--model", "3480", "--tool", "16"},
        {"--model", "3480", "--udp", "127.0.0.1"},
        {"--model", "3480", "--fault", "melt"},
        {"--model", "3480", "--frobnicate", "1"},
        {"--model"},
        {"--model", "3480", "--wire-baud", "fast"},
        {"--model", "3480", "--wire-baud", "0"},
        {"--model", "3480", "--wire-requests"},
    };
    for (const auto& args : bad) {
        // Fresh objects for each row, so a message left by an earlier row cannot satisfy the check
        // below.
        SimOptions o;
        std::string error;
        // The first row has no arguments, so args[0] must not be read for it.
        EXPECT_FALSE(Parse(args, &o, &error)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimOptionsTest, FaultForAMissingAddressIsAnError) {
    SimOptions o;
    std::string error;
    // Parsing accepts address 7 although the only station is elsewhere; the message from applying
    // must name that address.
    ASSERT_TRUE(Parse({"--model", "3420", "--fault", "nak,address=7"}, &o, &error));
    SimBus bus{std::make_shared<ManualSimClock>()};
    EXPECT_FALSE(ApplySimOptions(o, bus, &error));
    EXPECT_NE(error.find("7"), std::string::npos);
}

TEST(SimOptionsTest, HelpNamesEveryOption) {
    const std::string help = SimHelpText();
    // The list is kept by hand, so a new option is checked only once it is added here.
    for (const char* name :
         {"--model", "--address", "--station", "--serial", "--serial-link", "--udp", "--uhid",
          "--hidg", "--wire-baud", "--wire-requests", "--unit", "--tool", "--run-state",
          "--heat-rate", "--cool-rate", "--fault", "--log", "--help"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

}  // namespace
