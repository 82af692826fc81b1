/*
 * Cuts a system path at its slashes, tests each part for the HID node form and keeps the ids of
 * the last part that passes. It works on the text alone and opens nothing.
 */
#include "hid_sys_path.h"

#include <algorithm>

namespace {

std::optional<uint16_t> Hex4(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    uint16_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Four digits always fit 16 bits: "AA88" goes 10, 170, 2728, 43656, which is 0xAA88.
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

// "BBBB:VVVV:PPPP.NNNN"
std::optional<HidIds> HidNode(std::string_view part) {
    // The length is tested first, so the separator indexes are in range; 19 is four groups of four
    // digits and three separators.
    if (part.size() != 19 || part[4] != ':' || part[9] != ':' || part[14] != '.') {
        return std::nullopt;
    }
    const auto bus = Hex4(part.substr(0, 4));
    const auto vendor = Hex4(part.substr(5, 4));
    const auto product = Hex4(part.substr(10, 4));
    const auto instance = Hex4(part.substr(15, 4));
    if (!bus || !vendor || !product || !instance) {
        return std::nullopt;
    }
    return HidIds{*vendor, *product};
}

}  // namespace

std::optional<HidIds> HidIdsFromSysPath(std::string_view path) {
    // The HID node nearest the end: the hidraw device's own parent.
    std::optional<HidIds> found;
    size_t start = 0;
    // With no slash left, find gives npos, min turns it into the path's size, and the next start
    // lies past the end. An empty last part is refused by HidNode.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (auto ids = HidNode(path.substr(start, end - start))) {
            found = ids;
        }
        start = end + 1;
    }
    return found;
}
