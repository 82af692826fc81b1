/*
 * Drives the HID device and its transport against a simulated station and checks the reports,
 * results and timing that come out. The fixture chains bus, station, device and transport, so a
 * test arranges the station's behaviour and reads the outcome through the upper two. Requests go
 * from payload to frame to 65-byte reports, and replies come back the other way. The device has to
 * be opened and its events started before traffic can flow. Tests of waiting calls run them on a
 * second thread, watch a station counter until the call waits, and then stop, close or unplug.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "hid_transport.h"
#include "link_frame.h"
#include "sim_bus.h"
#include "sim_hid_station.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes Payload(uint8_t address, const std::string& text) {
    Bytes p{address};
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// Builds into a buffer of the greatest frame size, then cuts it to the length BuildFrame returns.
// A negative return would become a huge size in the cast, so pass a payload that fits in a frame.
Bytes Frame(const Bytes& payload) {
    Bytes frame(kFrameMaxSize);
    frame.resize(static_cast<size_t>(
        BuildFrame(payload.data(), static_cast<int>(payload.size()), frame.data())));
    return frame;
}

// An input report: id, then the bytes, then `pad` up to 65 bytes.
Bytes InputReport(const Bytes& data, uint8_t pad = 0, uint8_t id = 0) {
    Bytes report{id};
    report.insert(report.end(), data.begin(), data.end());
    report.resize(kHidReportLength, pad);
    return report;
}

// Polls pred until it holds or the bound passes.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = 5000ms) {
    const auto end = Clock::now() + bound;
    while (!pred()) {
        if (Clock::now() > end) {
            // One last look after the bound, as the condition may have come true during the final
            // sleep.
            return pred();
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class HidDeviceTest : public ::testing::Test {
  protected:
    // Shortens the device's second to a tenth, so a timeout argument of 1 means 100 ms and 2 means
    // 200 ms.
    HidDeviceTest() { device.SetSecondLength(100ms); }

    bool Open() { return device.FindAndOpen() && device.StartEvents(); }

    // The operation's result once it has ended; one that does not end within the bound is a
    // failure, and closing the device ends it, so the test does not hang.
    LinkResult Finish(std::future<LinkResult>& operation, std::chrono::milliseconds bound) {
        if (operation.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting after " << bound.count() << " ms";
            device.CloseDevice();
        }
        return operation.get();
    }

    // The later members are each built from the one above, so this order must stay; destruction
    // runs backwards and ends the transport and the device before the station and the bus.
    SimBus bus;
    SimHidStation station{bus};
    HidDevice device{station};
    HidTransport transport{device};
};

TEST_F(HidDeviceTest, FramesGoOutInReportsOf64BytesAfterIdZero) {
    ASSERT_TRUE(Open());
    struct Case {
        Bytes payload;
        std::vector<int> chunks;  // frame bytes per report
    };
    // A frame is 5 bytes longer than its payload: 2 + 5 = 7, 195 + 5 = 200 = 64 + 64 + 64 + 8, and
    // 59 + 5 = 64, which must not be followed by an empty report.
    const Case cases[] = {
        {Payload(1, "C"), {7}},                                // 7-byte frame: one report
        {Payload(1, std::string(194, 'A')), {64, 64, 64, 8}},  // 200-byte frame: four reports
        {Payload(1, std::string(58, 'B')), {64}},              // exactly one full report
    };
    // The station's list keeps growing over the cases, so `seen` marks where the current case's
    // reports start.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        const Bytes frame = Frame(c.payload);
        // The result counts frame bytes without ids and padding: 200 for the four-report case, not
        // 4 x 65.
        EXPECT_EQ(transport.HidSend(c.payload.data(), static_cast<int>(c.payload.size()), 1),
                  static_cast<LinkResult>(frame.size()));
        const auto reports = station.OutputReports();
        ASSERT_EQ(reports.size() - seen, c.chunks.size());
        size_t at = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Bytes& report = reports[seen + i];
            ASSERT_EQ(report.size(), static_cast<size_t>(kHidReportLength));
            Bytes expected{0};
            expected.insert(expected.end(), frame.begin() + static_cast<long>(at),
                            frame.begin() + static_cast<long>(at + c.chunks[i]));
            expected.resize(kHidReportLength, 0);
            EXPECT_EQ(report, expected) << "report " << i;
            at += static_cast<size_t>(c.chunks[i]);
        }
        seen = reports.size();
    }
    // An over-long payload is refused before anything goes out.
    const Bytes tooLong = Payload(1, std::string(195, 'X'));
    EXPECT_EQ(transport.HidSend(tooLong.data(), 196, 1), link_result::kLengthError);
    EXPECT_EQ(station.OutputReports().size(), seen);
}

TEST_F(HidDeviceTest, ShortReplyIsCompleteAfterTheFirstReportAndItsPaddingIgnored) {
    ASSERT_TRUE(Open());
    const Bytes payload = Payload(2, "P10abcdef");  // 10 payload bytes: a 16-byte reply
    Bytes reply(16);
    ASSERT_EQ(BuildReply(kStatusAck, payload.data(), 10, reply.data()), 16);
    // The 16-byte reply leaves 48 bytes of padding. Filled with 0xEE, they would show up if the
    // receiver took them for part of the reply.
    station.QueueInputReport(InputReport(reply, 0xEE));  // padding that is not zero
    const Bytes next = InputReport({0x06});
    station.QueueInputReport(next);

    uint8_t out[LINK_PAYLOAD_MAX] = {};
    int length = -1;
    // The result counts the whole 64 bytes of report data, while `length` gives the 10 payload
    // bytes.
    EXPECT_EQ(transport.HidReceive(out, &length, 1), kHidReportData);
    EXPECT_EQ(Bytes(out, out + length), payload);
    // The second report was not touched by that reply.
    uint8_t data[kHidReportData] = {};
    EXPECT_EQ(device.ReadReport(data, 1), kHidReportData);
    EXPECT_EQ(Bytes(data, data + kHidReportData), Bytes(next.begin() + 1, next.end()));
}

TEST_F(HidDeviceTest, LongReplySpansReportsFromAStationOnTheBus) {
    ASSERT_TRUE(bus.AddStation(7640, 3));
    ASSERT_TRUE(Open());
    // The hot-air profile read carries a long reply; a status read a short one.
    for (const std::string command : {"C10", "C1J"}) {
        SCOPED_TRACE(command);
        const Bytes payload = Payload(3, command);
        ASSERT_GT(transport.Send(payload.data(), static_cast<int>(payload.size()), 1), 0);
        uint8_t out[LINK_PAYLOAD_MAX] = {};
        int length = -1;
        const LinkResult received = transport.Receive(out, &length, 1);
        // A reply frame is 6 bytes longer than its payload, and the result also counts the padding
        // of the last report, so it is a multiple of 64.
        ASSERT_GE(received, length + 6);
        EXPECT_EQ(received % kHidReportData, 0);
        EXPECT_EQ(out[0], 3);
        EXPECT_EQ(out[1], 'P');
    }
}

TEST_F(HidDeviceTest, BadReportsGiveMinusTwo) {
    ASSERT_TRUE(Open());
    const std::pair<std::string, Bytes> cases[] = {
        {"report id 1", InputReport({0x06}, 0, 1)},
        {"66 bytes", Bytes(66, 0)},
    };
    for (const auto& [name, report] : cases) {
        SCOPED_TRACE(name);
        station.QueueInputReport(report);
        uint8_t data[kHidReportData] = {};
        EXPECT_EQ(device.ReadReport(data, 1), link_result::kTransportFail2);
    }
}

TEST_F(HidDeviceTest, ShortReportNeverArrivesAsOnLinux) {
    ASSERT_TRUE(Open());
    // One byte short of a full report. Unlike the over-long one it gives no error: the read runs
    // on until its time is up.
    station.QueueInputReport(Bytes(64, 0));  // id and 63 bytes
    uint8_t data[kHidReportData] = {};
    EXPECT_EQ(device.ReadReport(data, 1), link_result::kTimeout);
}

TEST_F(HidDeviceTest, NoReplyTimesOutAfterAboutTheTimeout) {
    ASSERT_TRUE(Open());
    uint8_t out[LINK_PAYLOAD_MAX] = {};
    int length = -1;
    const auto start = Clock::now();
    EXPECT_EQ(transport.HidReceive(out, &length, 2), link_result::kTimeout);  // 2 x 100 ms
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 190ms);
    // Two unshortened seconds would already miss this bound, so it also shows that the shortened
    // second is in force.
    EXPECT_LT(took, 2s);
    EXPECT_EQ(length, -1);  // stored only on success
}

TEST_F(HidDeviceTest, StopEndsAWaitingReadWithMinusThreeSoon) {
    ASSERT_TRUE(Open());
    // With a full second here, a read that noticed the stop only at its next one-second tick could
    // overrun the 500 ms allowed below.
    device.SetSecondLength(1000ms);
    // launch::async forces a thread of its own; a deferred call would not begin before get(), and
    // the wait for ReadCalls() would run out.
    auto read = std::async(std::launch::async, [&] {
        uint8_t data[kHidReportData];
        return device.ReadReport(data, -1);  // no limit: only the stop ends it
    });
    // A stop before the read starts does not count for it: stop once it waits.
    EXPECT_TRUE(WaitUntil([&] { return station.ReadCalls() > 0; }));
    const auto stopped = Clock::now();
    device.SetStopEvent();
    EXPECT_EQ(Finish(read, 500ms), link_result::kTransportFail3);
    EXPECT_LT(Clock::now() - stopped, 500ms);
    // The stop counted for that read only: the next one waits for its report again.
    station.QueueInputReport(InputReport({0x06}));
    uint8_t data[kHidReportData];
    EXPECT_EQ(device.ReadReport(data, 1), kHidReportData);
}

TEST_F(HidDeviceTest, StopEndsAWaitingWriteWithTheBytesOfEarlierReports) {
    ASSERT_TRUE(Open());
    const Bytes payload = Payload(1, std::string(194, 'A'));  // four reports
    // `taken` is the number of reports that go through before the stall, so the write returns 0 x
    // 64 = 0 and then 2 x 64 = 128 bytes.
    for (int taken : {0, 2}) {
        SCOPED_TRACE(taken);
        station.StallWritesAfter(taken);
        // The wait counter runs on between the cases. With two reports taken it must rise by
        // three, the third being the stalled one.
        const int before = station.WriteWaits();
        auto write = std::async(std::launch::async, [&] {
            return transport.HidSend(payload.data(), static_cast<int>(payload.size()), -1);
        });
        EXPECT_TRUE(WaitUntil([&] { return station.WriteWaits() > before + taken; }));
        const auto stopped = Clock::now();
        device.SetStopEvent();
        EXPECT_EQ(Finish(write, 500ms), taken * kHidReportData);
        EXPECT_LT(Clock::now() - stopped, 500ms);
    }
    station.StallWritesAfter(-1);
}

TEST_F(HidDeviceTest, StalledWriteTimesOut) {
    ASSERT_TRUE(Open());
    station.StallWritesAfter(1);
    // 101 + 5 = 106 frame bytes, split 64 and 42. The first report gets through and the second
    // stalls, yet the result is the time-out and not 64, unlike a write ended by a stop.
    const Bytes payload = Payload(1, std::string(100, 'A'));  // two reports
    EXPECT_EQ(transport.HidSend(payload.data(), static_cast<int>(payload.size()), 1),
              link_result::kTimeout);
    EXPECT_EQ(station.OutputReports().size(), 1u);
}

TEST_F(HidDeviceTest, ClosingOrUnpluggingUnderAWaitingReadEndsIt) {
    struct Case {
        std::string name;
        std::function<void()> cut;
        LinkResult expected;
    };
    const Case cases[] = {
        {"closed by the console", [&] { device.CloseDevice(); }, link_result::kTransportFail4},
        {"pulled out", [&] { station.Unplug(); }, link_result::kTransportFail2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station.Plug();
        ASSERT_TRUE(Open());
        const int before = station.ReadCalls();
        auto read = std::async(std::launch::async, [&] {
            uint8_t data[kHidReportData];
            return device.ReadReport(data, -1);
        });
        EXPECT_TRUE(WaitUntil([&] { return station.ReadCalls() > before; }));
        // The read has no time limit, so its end comes from the cut, and the result tells a close
        // on this side from a lost device.
        c.cut();
        EXPECT_EQ(Finish(read, 2000ms), c.expected);
    }
}

TEST_F(HidDeviceTest, NothingOpenNothingStarts) {
    uint8_t data[kHidReportData];
    EXPECT_EQ(device.ReadReport(data, 1), link_result::kCrcError);  // -5: read not started
    const Bytes payload = Payload(1, "C10");
    EXPECT_EQ(transport.HidSend(payload.data(), 4, 1), link_result::kTransportFail4);
    EXPECT_TRUE(station.OutputReports().empty());
}

TEST(HidFindAndOpen, OnlyTheStationWithSixtyFiveByteReportsOpens) {
    struct Case {
        std::string name;
        std::function<void(SimHidStation&)> setup;
        bool opens;
        HidDevice::OpenFailure failure;
    };
    using F = HidDevice::OpenFailure;
    // 33 bytes is too short and 66 one too long, so the length must match exactly and not just
    // suffice. Matching ids with a wrong length give ReportLength, not NotFound.
    const Case cases[] = {
        {"the station", [](SimHidStation&) {}, true, F::None},
        {"after another device",
         [](SimHidStation& s) {
             s.AddOtherDevice({0x046D, 0xC52B, "other"});
         },
         true, F::None},
        {"station ids, 33-byte output report",
         [](SimHidStation& s) { s.SetOutputReportLength(33); }, false, F::ReportLength},
        {"station ids, 66-byte output report",
         [](SimHidStation& s) { s.SetOutputReportLength(66); }, false, F::ReportLength},
        {"other product id", [](SimHidStation& s) { s.SetIds(0x9966, 0xAA89); }, false,
         F::NotFound},
        {"unplugged", [](SimHidStation& s) { s.Unplug(); }, false, F::NotFound},
        {"no permission", [](SimHidStation& s) { s.SetPermissionDenied(true); }, false,
         F::NoPermission},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built per case instead of by the fixture, because the setup has to change the station
        // before a device searches for it.
        SimBus bus;
        SimHidStation station(bus);
        c.setup(station);
        HidDevice device(station);
        EXPECT_EQ(device.FindAndOpen() && device.StartEvents(), c.opens);
        EXPECT_EQ(device.IsOpen(), c.opens);
        EXPECT_EQ(device.lastOpenFailure(), c.failure);
        EXPECT_EQ(station.OpenCount(), c.opens ? 1 : 0);
        if (c.failure == F::NoPermission) {
            EXPECT_EQ(device.lastOpenPath(), station.path());
        }
    }
}

}  // namespace
