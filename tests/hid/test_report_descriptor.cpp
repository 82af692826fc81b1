/*
 * Checks two parsers against tables of cases: one takes the output report length and the use of
 * report ids from a HID report descriptor, the other takes vendor and product id from a sysfs
 * path. Both work on their argument alone, so no device is needed and the order of cases does not
 * matter. Input that is malformed or lacks the information must give no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hid_sys_path.h"
#include "report_descriptor.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct DescriptorCase {
    std::string name;
    Bytes descriptor;
    // Data bytes of the longest output report plus one for the id, which is counted even when
    // reports are not numbered: 64 give 65. Empty when there is no output report or the descriptor
    // cannot be parsed.
    std::optional<int> outputLength;
    bool numbered;
};

// Stored descriptors, written out byte by byte as devices send them.
const DescriptorCase kDescriptors[] = {
    {"station: 64 in, 64 out",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
      0x95, 0x40, 0x09, 0x02, 0x81, 0x02, 0x95, 0x40, 0x09, 0x03, 0x91, 0x02, 0xC0},
     65,
     false},
    {"32-byte output report",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x95, 0x20,
      0x91, 0x02, 0xC0},
     33,
     false},
    {"input only (a mouse-like device)",
     {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25,
      0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03, 0xC0},
     std::nullopt,
     false},
    // Keyboard LEDs: 5 bits and 3 bits of padding make one byte.
    {"bit fields add up to whole bytes",
     {0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02, 0x95, 0x01, 0x75,
      0x03, 0x91, 0x01},
     2,
     false},
    {"numbered reports: the longest counts",
     {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08,
      0x95, 0x08, 0x91, 0x02, 0x85, 0x02, 0x95, 0x40, 0x91, 0x02, 0xC0},
     65,
     true},
    {"two-byte report count (0x0040)", {0x75, 0x08, 0x96, 0x40, 0x00, 0x91, 0x02}, 65, false},
    {"push and pop restore the globals",
     {0x75, 0x08, 0x95, 0x40, 0xA4, 0x95, 0x02, 0x81, 0x02, 0xB4, 0x91, 0x02},
     65,
     false},
    {"long item is skipped whole",
     {0x75, 0x08, 0x95, 0x40, 0xFE, 0x02, 0x10, 0x91, 0x02, 0x91, 0x02},
     65,
     false},
    {"truncated item", {0x75, 0x08, 0x96, 0x40}, std::nullopt, false},
    {"pop without push", {0x75, 0x08, 0x95, 0x40, 0xB4, 0x91, 0x02}, std::nullopt, false},
    {"empty", {}, std::nullopt, false},
};

// Two cases traced: after the push, a count of 2 serves the input report, and the pop brings back
// 64, hence 65. In the long item, 0xFE is followed by size 2 and a tag, so the first 0x91, 0x02 is
// its data; taken as an output item as well, it would double the report to 128 bytes and give 129.
TEST(ReportDescriptor, OutputReportLengthAndNumbering) {
    for (const DescriptorCase& c : kDescriptors) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputReportLength(c.descriptor), c.outputLength);
        EXPECT_EQ(UsesReportIds(c.descriptor), c.numbered);
    }
}

struct PathCase {
    std::string path;
    std::optional<std::pair<int, int>> ids;
};

// The node's name is bus, vendor and product in hex, then an instance number after the dot. Either
// letter case is accepted, and the name may stand alone without directories. AA8G is not hex, so
// that path gives nothing.
TEST(HidSysPath, IdsComeFromTheHidNode) {
    const PathCase cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:9966:AA88.0004/hidraw/hidraw3",
         std::pair{0x9966, 0xAA88}},
        {"/devices/virtual/misc/uhid/0003:046d:c52b.000a/hidraw/hidraw0",
         std::pair{0x046D, 0xC52B}},
        // A hub's port "1-2:1.0" has colons too, but not the node's form.
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", std::nullopt},
        {"/devices/x/0003:9966:AA8G.0004/hidraw/hidraw3", std::nullopt},
        {"0003:9966:AA88.0004", std::pair{0x9966, 0xAA88}},
        {"", std::nullopt},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ids = HidIdsFromSysPath(c.path);
        // Has to be an ASSERT: below, both optionals are dereferenced after a check of only one of
        // them.
        ASSERT_EQ(ids.has_value(), c.ids.has_value());
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.ids->first);
            EXPECT_EQ(ids->productId, c.ids->second);
        }
    }
}

}  // namespace
