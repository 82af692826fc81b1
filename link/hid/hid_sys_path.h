#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct HidIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// The vendor and product id in a HID device's system path, whose HID node is named
// "BBBB:VVVV:PPPP.NNNN" (bus, vendor, product, instance; hexadecimal), e.g.
// ".../1-1:1.0/0003:9966:AA88.0001/hidraw/hidraw0". The path still names it when the device is
// already gone. Empty when no part of the path has that form.
std::optional<HidIds> HidIdsFromSysPath(std::string_view path);
