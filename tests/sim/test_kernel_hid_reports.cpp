// How a reply goes out over a kernel HID device (uhid, a gadget): 64-byte input reports, and the
// station's pauses before the report they fall in; and the command line that asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel_hid_server.h"
#include "sim_options.h"

namespace {

using namespace std::chrono_literals;

ReplyPiece Piece(size_t bytes, uint8_t value, std::chrono::milliseconds pause = 0ms) {
    return {SimBytes(bytes, value), pause};
}

TEST(KernelHidReports, ReplyInReportsOf64BytesTheLastPadded) {
    const auto reports = ReplyInputReports({Piece(100, 0x11), Piece(30, 0x22)});
    ASSERT_EQ(reports.size(), 3u);
    for (const HidInputReport& report : reports) {
        EXPECT_EQ(report.data.size(), 64u);
        EXPECT_EQ(report.pauseBefore, 0ms);
    }
    EXPECT_EQ(reports[1].data[35], 0x11);
    EXPECT_EQ(reports[1].data[36], 0x22);
    EXPECT_EQ(reports[2].data[1], 0x22);  // 130 bytes: two in the third report
    EXPECT_EQ(reports[2].data[2], 0x00);
    EXPECT_TRUE(ReplyInputReports({}).empty()) << "a silent station sends no report";
}

TEST(KernelHidReports, PausesHoldBackTheReportTheyFallIn) {
    // Three pieces of 40 bytes, 10 ms apart: the first report is complete only with the
    // second piece, the second with the third.
    const auto reports =
        ReplyInputReports({Piece(40, 1, 10ms), Piece(40, 2, 10ms), Piece(40, 3, 10ms)});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].pauseBefore, 20ms);
    EXPECT_EQ(reports[1].pauseBefore, 10ms);
}

TEST(KernelHidReports, UhidAndHidgOnTheCommandLine) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--model", "3480", "--uhid"}, &o, &error)) << error;
    EXPECT_TRUE(o.uhid);
    EXPECT_FALSE(o.serial) << "uhid is a transport of its own";
    ASSERT_TRUE(ParseSimOptions({"--model", "7640", "--hidg", "/dev/hidg0", "--udp", "127.0.0.1:0"},
                                &o, &error))
        << error;
    EXPECT_EQ(o.hidg, "/dev/hidg0");
    EXPECT_FALSE(o.uhid);
    EXPECT_TRUE(o.udp);
    EXPECT_FALSE(ParseSimOptions({"--model", "3480", "--hidg"}, &o, &error));
}

}  // namespace
