/*
 * Walks the items of a HID report descriptor, each a prefix byte followed by its data.
 * OutputReportLength follows the global state through the items and adds up the output bits per
 * report id; the longest sum gives the length. UsesReportIds makes a lighter pass that looks only
 * at prefixes and stops at the first Report ID item.
 */
#include "report_descriptor.h"

#include <map>
#include <vector>

namespace {

// Item type bits of a short item's prefix.
constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;

// Tags.
constexpr uint8_t kMainOutput = 0x9;
constexpr uint8_t kGlobalReportSize = 0x7;
constexpr uint8_t kGlobalReportId = 0x8;
constexpr uint8_t kGlobalReportCount = 0x9;
constexpr uint8_t kGlobalPush = 0xA;
constexpr uint8_t kGlobalPop = 0xB;
constexpr uint8_t kLongItemPrefix = 0xFE;

// The global items that matter for output length. They hold until changed, and Push and Pop save
// and restore them together.
struct Globals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

}  // namespace

std::optional<int> OutputReportLength(std::span<const uint8_t> descriptor) {
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> outputBits;  // by report id
    size_t at = 0;
    while (at < descriptor.size()) {
        const uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            if (at + 2 >= descriptor.size()) {
                return std::nullopt;
            }
            // A long item has three leading bytes, the second being its data size: with size 5 the
            // walk moves on by 8.
            at += 3 + descriptor[at + 1];
            continue;
        }
        // The two size bits count 0, 1 or 2 bytes, but 3 stands for four. Prefix 0x95, for
        // example, has size 1, type 1 and tag 9: a Report Count with one data byte.
        const size_t size = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (at + 1 + size > descriptor.size()) {
            return std::nullopt;  // truncated item
        }
        uint32_t data = 0;
        for (size_t i = 0; i < size; ++i) {
            // Data is little-endian: bytes 00 01 give 256.
            data |= static_cast<uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        }
        const uint8_t type = (prefix >> 2) & 0x3;
        const uint8_t tag = prefix >> 4;
        if (type == kTypeGlobal) {
            switch (tag) {
                case kGlobalReportSize:
                    globals.reportSize = data;
                    break;
                case kGlobalReportCount:
                    globals.reportCount = data;
                    break;
                case kGlobalReportId:
                    globals.reportId = data;
                    break;
                case kGlobalPush:
                    stack.push_back(globals);
                    break;
                case kGlobalPop:
                    if (stack.empty()) {
                        return std::nullopt;
                    }
                    globals = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kTypeMain && tag == kMainOutput) {
            // Several Output items under one id form one report, so their bits add up. The product
            // is taken in 64 bits because two 32-bit factors can exceed 32.
            outputBits[globals.reportId] +=
                static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
        }
        at += 1 + size;
    }
    uint64_t longest = 0;
    for (const auto& [id, bits] : outputBits) {
        longest = std::max(longest, bits);
    }
    if (outputBits.empty() || longest == 0) {
        return std::nullopt;
    }
    // Whole bytes of data, plus the report id byte (0 for a device without report ids).
    const uint64_t bytes = (longest + 7) / 8 + 1;
    // The bound also keeps the cast to int in range. As an example, 64 fields of 8 bits are 512
    // bits, hence 64 bytes and the id byte: 65.
    if (bytes > 0x10000) {
        return std::nullopt;
    }
    return static_cast<int>(bytes);
}

// Item data is skipped unread, and a walk that runs past the end without finding an id gives
// false.
bool UsesReportIds(std::span<const uint8_t> descriptor) {
    size_t at = 0;
    while (at < descriptor.size()) {
        const uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            if (at + 1 >= descriptor.size()) {
                return false;
            }
            at += 3 + descriptor[at + 1];
            continue;
        }
        if (((prefix >> 2) & 0x3) == kTypeGlobal && (prefix >> 4) == kGlobalReportId) {
            return true;
        }
        at += 1 + ((prefix & 0x3) == 3 ? 4 : (prefix & 0x3));
    }
    return false;
}
