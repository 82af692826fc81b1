// The bus routes by address, logs every request, and reads request frames from a stream.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "request_frame_reader.h"
#include "sim_bus.h"
#include "sim_test_bytes.h"

namespace {

using std::chrono::milliseconds;

// BuildFrame returns the number of bytes it wrote, and that trims the full-size buffer to the real
// frame.
SimBytes Frame(const SimBytes& payload) {
    SimBytes frame(kFrameMaxSize);  // BuildFrame clears the whole buffer
    frame.resize(static_cast<size_t>(
        BuildFrame(payload.data(), static_cast<int>(payload.size()), frame.data())));
    return frame;
}

TEST(SimBusTest, EachStationAnswersOnlyItsOwnAddress) {
    SimBus bus{std::make_shared<ManualSimClock>()};
    ASSERT_TRUE(bus.AddStation(3480, 1));
    ASSERT_TRUE(bus.AddStation(7640, 2));
    // 3500 is refused while 3480 and 7640 are accepted, and 256 does not fit the single address
    // byte of a request.
    EXPECT_FALSE(bus.AddStation(3500, 3));
    EXPECT_FALSE(bus.AddStation(3480, 256));

    const SimBytes first = PayloadOf(bus.Exchange(Request(1, "C411")));
    // Byte 5 carries the unit in its lowest bit: 0x01 here after the change, 0x00 in the reply of
    // station 2 below.
    EXPECT_EQ(first, Bytes("01 'P41' 00 01 11 '1'"));
    const SimBytes second = PayloadOf(bus.Exchange(Request(2, "C10")));
    ASSERT_EQ(second.size(), 24u);
    EXPECT_EQ(second[0], 2);
    EXPECT_EQ(second[5], 0x00);  // still Celsius: the unit changed on station 1 only
    // Address 3 was refused above and 0 was never added. Both get an empty wire, not a refusal
    // frame.
    EXPECT_TRUE(bus.Exchange(Request(3, "C10")).empty());
    EXPECT_TRUE(bus.Exchange(Request(0, "C10")).empty());

    EXPECT_TRUE(bus.RemoveStation(2));
    EXPECT_TRUE(bus.Exchange(Request(2, "C10")).empty());
    EXPECT_EQ(bus.Addresses(), std::vector<int>{1});
}

TEST(SimBusTest, RequestLogHasOneLinePerRequestInOrder) {
    // The process id keeps test runs that share the temporary directory out of each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zr_sim_log_" + std::to_string(::getpid()) + ".jsonl");
    std::filesystem::remove(path);
    // 2024-05-01T12:00:00Z
    auto clock = std::make_shared<ManualSimClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1714564800)));
    SimBus bus{clock};
    ASSERT_TRUE(bus.AddStation(3480, 1));
    ASSERT_TRUE(bus.AddStation(7640, 2));
    std::string error;
    auto log = RequestLog::Open(path.string(), &error);
    ASSERT_TRUE(log) << error;
    bus.SetRequestLog(std::move(log));
    // Only station 2 gets the fault, so only its line names one. A single NAK byte is no reply
    // frame, which is why that line says "none" for the reply.
    bus.WithStation(2, [](SimStation& s) {
        SimFault nak;
        nak.kind = SimFaultKind::Nak;
        s.SetFault(nak);
    });

    bus.Exchange(Request(1, "C10"));
    // The clock moves only when told to, so the three later requests share the time 12:00:01.500.
    clock->Advance(milliseconds(1500));
    bus.Exchange(Request(3, "C21"));
    bus.Exchange(Request(2, "C1H"));
    // The quote and the control byte must come out escaped for the line to stay valid JSON. The
    // station refuses this command, hence the reply "N".
    bus.Exchange(Request(1, "C9\"\x01"));

    // The bus still holds the log open here, so each line must have reached the file by the time
    // its Exchange returned.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::filesystem::remove(path);
    const std::vector<std::string> expected{
        R"({"time":"2024-05-01T12:00:00.000Z","address":1,"command":"C10","fault":"none","reply":"P"})",
        R"({"time":"2024-05-01T12:00:01.500Z","address":3,"command":"C21","fault":"none","reply":"none"})",
        R"({"time":"2024-05-01T12:00:01.500Z","address":2,"command":"C1H","fault":"nak","reply":"none"})",
        R"({"time":"2024-05-01T12:00:01.500Z","address":1,"command":"C9\"\u0001","fault":"none","reply":"N"})",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SimBusTest, OpeningAnUnwritableLogFails) {
    std::string error;
    EXPECT_EQ(RequestLog::Open("/nonexistent-dir/zr.log", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent-dir/zr.log"), std::string::npos);
}

TEST(RequestFrameReaderTest, FindsFramesAmongNoiseAndSplits) {
    const SimBytes a = Frame(Request(1, "C10"));
    const SimBytes b = Frame(Request(2, "C430"));
    SimBytes bad = Frame(Request(3, "C21"));
    bad[5] ^= 0x01;                     // payload changed after the CRC was made
    // The false start takes its length from 0x7F and the first byte of frame a. The reader has to
    // resume its search just behind the false start, or a would be lost with it.
    SimBytes stream{0x00, 0xF2, 0x7F};  // noise, including a start byte with a silly length
    for (const SimBytes* part : std::initializer_list<const SimBytes*>{&a, &bad, &b}) {
        stream.insert(stream.end(), part->begin(), part->end());
    }

    // Every split point gives the same two requests.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        // A reader keeps unfinished bytes between calls, so each cut needs a fresh one. The first
        // and last cuts also hand it an empty part.
        RequestFrameReader reader;
        std::vector<SimBytes> got = reader.Feed(stream.data(), cut);
        const std::vector<SimBytes> rest = reader.Feed(stream.data() + cut, stream.size() - cut);
        got.insert(got.end(), rest.begin(), rest.end());
        // The damaged frame for address 3 gives no request and must not take the good frame behind
        // it along.
        ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(got[0], Request(1, "C10"));
        EXPECT_EQ(got[1], Request(2, "C430"));
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

}  // namespace
