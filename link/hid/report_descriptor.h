#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Length in bytes of the device's output report, the leading report id byte included, as the
// HID descriptor declares it: the longest output report over all report ids. Empty when the
// descriptor declares no output report or cannot be parsed.
std::optional<int> OutputReportLength(std::span<const uint8_t> descriptor);

// Whether the descriptor numbers its reports (has a Report ID item). Without numbers the
// system hands input reports over without the leading id byte.
bool UsesReportIds(std::span<const uint8_t> descriptor);
