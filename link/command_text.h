#pragma once

// Command texts go out one byte per character; only printable ASCII survives that unchanged.
inline constexpr bool IsCommandCharacter(char16_t c) {
    return c >= 0x20 && c <= 0x7E;
}
